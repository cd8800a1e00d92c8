# pryx_module(<name> [CORE_DEPS ...] [UI_DEPS ...])
# Builds <name>_core from core/*.cpp (no widgets) and, when ui/ has sources,
# <name>_ui from ui/*.cpp. Sources are globbed so adding a file needs no edit here.
set(PRYX_WARNINGS -Wall -Wextra)
# Batches: each target compiles its files sixteen to a compiler run, so the Qt, standard and
# GoogleTest headers are parsed and their templates instantiated once a batch rather than
# once a file (about a third of the CPU time of a clean build). Sixteen rather than eight
# cost 13 % less CPU in a clean build (20.4 CPU minutes against 23.5, 49 batches against 77;
# the test programs' compiles 25 % less), for at most about 1 GB of memory a compiler run
# and a longer rebuild of an edited file's batch. A name in a file's anonymous
# namespace must then not clash with one of another file of the same target; each test file
# keeps its names in a namespace of its own for that reason. The batch files name their
# sources relative to the source tree, unlike CMake's own unity builds, so that a clone in
# another folder still finds its objects in the compiler cache.
option(PRYX_BATCH "Compile each target's files in batches of sixteen" ON)
set(PRYX_BATCH_SIZE 16)
# In a batch every file is an included one, for which GCC warns about each class with a
# member of a type from an anonymous namespace; compiled on its own the file is fine.
if(PRYX_BATCH)
  list(APPEND PRYX_WARNINGS -Wno-subobject-linkage)
endif()

# Precompiled headers (off unless asked for): nearly every file includes a handful of Qt and
# standard headers. Targets of one kind (core: Qt Core; ui: also Qt Widgets; tests: also
# GoogleTest and Qt Test) that reach the same Qt modules compile with the same flags, so the
# first of them compiles the header and the others use it; -Winvalid-pch says so when a file
# cannot. With unity batches the headers are parsed once a batch anyway, and making the
# precompiled ones and loading 136-223 MB into every batch cost about what they save.
option(PRYX_PCH "Precompile the common Qt, standard and test headers" OFF)
set(PRYX_PCH_CORE
  <QString> <QStringList> <QByteArray> <QFile> <QFileInfo> <QDir> <QDateTime> <QObject> <QUrl>
  <algorithm> <array> <atomic> <cmath> <cstdint> <cstring> <functional> <map> <memory> <mutex>
  <optional> <string> <vector>)
set(PRYX_PCH_UI ${PRYX_PCH_CORE}
  <QApplication> <QWidget> <QDialog> <QDialogButtonBox> <QPushButton> <QLabel> <QLineEdit>
  <QCheckBox> <QComboBox> <QRadioButton> <QGroupBox> <QListWidget> <QTabWidget> <QMenu>
  <QVBoxLayout> <QHBoxLayout> <QFormLayout> <QGridLayout> <QPainter> <QPointer> <QTimer>
  <QKeyEvent> <QMouseEvent>)
set(PRYX_PCH_TEST ${PRYX_PCH_UI} <gtest/gtest.h> <QTest> <QSignalSpy> <QTemporaryDir>)

# The Qt modules `target` links, directly or through the project's own libraries (they
# decide the QT_*_LIB definitions the target compiles with).
function(pryx_qt_modules target out)
  set(seen "")
  set(qt "")
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    if(t IN_LIST seen OR NOT TARGET ${t})
      continue()
    endif()
    list(APPEND seen ${t})
    if(t MATCHES "^Qt6::")
      list(APPEND qt ${t})
      continue()
    endif()
    get_target_property(imported ${t} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(libs ${t} LINK_LIBRARIES)
    get_target_property(ilibs ${t} INTERFACE_LINK_LIBRARIES)
    foreach(l IN LISTS libs ilibs)
      if(l AND NOT l MATCHES "NOTFOUND$|^\\$<")
        list(APPEND todo ${l})
      endif()
    endforeach()
  endwhile()
  list(REMOVE_DUPLICATES qt)
  list(SORT qt)
  set(${out} "${qt}" PARENT_SCOPE)
endfunction()

# pryx_precompile(<target> CORE|UI|TEST): not worth it below three files.
function(pryx_precompile target kind)
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources count)
  if(NOT PRYX_PCH OR count LESS 3)
    return()
  endif()
  pryx_qt_modules(${target} modules)
  string(MD5 key "${kind};${modules}")
  get_property(host GLOBAL PROPERTY PRYX_PCH_HOST_${key})
  if(host)
    target_precompile_headers(${target} REUSE_FROM ${host})
  else()
    target_precompile_headers(${target} PRIVATE ${PRYX_PCH_${kind}})
    set_property(GLOBAL PROPERTY PRYX_PCH_HOST_${key} ${target})
  endif()
  target_compile_options(${target} PRIVATE -Winvalid-pch)
endfunction()

# moc must run again in an existing build folder when the glob finds a new file: CMake's
# autogen step does not notice new headers by itself, so its stamp is removed whenever the
# target's list of sources changes.
function(pryx_autogen_tracks_sources target)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  string(REPLACE ";" "\n" content "${ARGN}")
  set(old "")
  if(EXISTS ${list_file})
    file(READ ${list_file} old)
  endif()
  if(NOT old STREQUAL content)
    file(WRITE ${list_file} "${content}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()

function(pryx_module name)
  cmake_parse_arguments(PM "" "" "CORE_DEPS;UI_DEPS" ${ARGN})
  file(GLOB core_src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/core/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/core/*.h)
  file(GLOB ui_src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.h ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.qrc)
  if(core_src)
    add_library(${name}_core STATIC ${core_src})
    pryx_autogen_tracks_sources(${name}_core ${core_src})
  else()
    add_library(${name}_core INTERFACE)
  endif()
  get_target_property(core_type ${name}_core TYPE)
  if(core_type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${name}_core INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name}_core INTERFACE Qt6::Core ${PM_CORE_DEPS})
  else()
    target_include_directories(${name}_core PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${name}_core PRIVATE ${PRYX_WARNINGS})
    target_link_libraries(${name}_core PUBLIC Qt6::Core ${PM_CORE_DEPS})
    pryx_precompile(${name}_core CORE)
  endif()
  if(ui_src)
    add_library(${name}_ui STATIC ${ui_src})
    pryx_autogen_tracks_sources(${name}_ui ${ui_src})
    target_include_directories(${name}_ui PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${name}_ui PRIVATE ${PRYX_WARNINGS})
    target_link_libraries(${name}_ui PUBLIC ${name}_core Qt6::Widgets ${PM_UI_DEPS})
    pryx_precompile(${name}_ui UI)
  else()
    add_library(${name}_ui INTERFACE)
    target_link_libraries(${name}_ui INTERFACE ${name}_core ${PM_UI_DEPS})
  endif()
endfunction()

# pryx_test(<folder> LIBS ...): one GoogleTest executable per folder under tests/.
function(pryx_test folder)
  cmake_parse_arguments(PT "" "" "LIBS;ARGS" ${ARGN})
  file(GLOB test_src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
  if(NOT test_src)
    return()
  endif()
  set(target test_${folder})
  add_executable(${target} ${test_src})
  pryx_autogen_tracks_sources(${target} ${test_src})
  target_compile_options(${target} PRIVATE ${PRYX_WARNINGS})
  target_link_libraries(${target} PRIVATE pryx_test_main ${PT_LIBS} GTest::gtest GTest::gmock)
  pryx_precompile(${target} TEST)
  # The code under test is optimised in its libraries; the test code itself compiles
  # fastest unoptimised.
  target_compile_options(${target} PRIVATE -O0)
  pryx_test_entry(${target} ${target} ${PT_ARGS})
endfunction()

# pryx_test_entry(<name> <program> [arguments...]): a ctest test running the test program
# <program> with `arguments`, in the environment every test program runs in.
function(pryx_test_entry name program)
  add_test(NAME ${name} COMMAND ${program} ${ARGN})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=America/New_York;LC_ALL=C.UTF-8;LANG=C.UTF-8;QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox --disable-gpu;PRYX_SOURCE_DIR=${PROJECT_SOURCE_DIR};PRYX_BINARY_DIR=${PROJECT_BINARY_DIR}"
    TIMEOUT 1800)
endfunction()

# pryx_batch_files(<folder>): puts the .cpp files of every target defined in <folder> and
# below into batch files under the build folder (called once, after all targets exist).
function(pryx_batch_files folder)
  if(NOT PRYX_BATCH)
    return()
  endif()
  pryx_targets_under(${folder} targets)
  foreach(target IN LISTS targets)
    pryx_batch_target(${target})
  endforeach()
endfunction()

function(pryx_batch_target target)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$")
    return()
  endif()
  get_target_property(folder ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  set(files "")
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.cpp$")
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder})
      list(APPEND files ${source})
    endif()
  endforeach()
  list(LENGTH files count)
  if(count LESS 2)
    return()
  endif()
  set(batch_folder ${PROJECT_BINARY_DIR}/batches/${target})
  set(batches "")
  set(content "")
  set(in_batch 0)
  foreach(file IN LISTS files)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${file})
    string(APPEND content "#include \"${relative}\"\n")
    set_source_files_properties(${file} DIRECTORY ${folder} PROPERTIES HEADER_FILE_ONLY ON)
    math(EXPR in_batch "${in_batch} + 1")
    if(in_batch EQUAL PRYX_BATCH_SIZE)
      list(LENGTH batches index)
      file(CONFIGURE OUTPUT ${batch_folder}/batch_${index}.cpp CONTENT "${content}")
      list(APPEND batches ${batch_folder}/batch_${index}.cpp)
      set(content "")
      set(in_batch 0)
    endif()
  endforeach()
  if(in_batch GREATER 0)
    list(LENGTH batches index)
    file(CONFIGURE OUTPUT ${batch_folder}/batch_${index}.cpp CONTENT "${content}")
    list(APPEND batches ${batch_folder}/batch_${index}.cpp)
  endif()
  target_sources(${target} PRIVATE ${batches})
  set_source_files_properties(${batches} TARGET_DIRECTORY ${target} PROPERTIES SKIP_AUTOGEN ON)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

# pryx_moc_own_includes(<folder>): every target under <folder> runs moc through
# cmake/moc-own-includes.sh, which gives it only this tree's include folders.
function(pryx_moc_own_includes folder)
  get_target_property(moc Qt6::moc IMPORTED_LOCATION)
  set(wrapper ${PROJECT_BINARY_DIR}/moc-own-includes.sh)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/moc-own-includes.sh ${wrapper} COPYONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  file(WRITE ${PROJECT_BINARY_DIR}/moc-own-includes.txt "${moc}\n${PROJECT_SOURCE_DIR}\n${PROJECT_BINARY_DIR}\n")
  pryx_targets_under(${folder} targets)
  foreach(target IN LISTS targets)
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${wrapper})
    endif()
  endforeach()
endfunction()

# Sets <out> to every target defined in <folder> and the folders below it.
function(pryx_targets_under folder out)
  set(found "")
  set(todo ${folder})
  while(todo)
    list(POP_FRONT todo dir)
    get_property(subfolders DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND todo ${subfolders})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND found ${targets})
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# pryx_check_compiled(<folder>): fails the configure when a .cpp file under <folder> is
# compiled into no target defined there. A test file no program compiles would never run
# and nothing else would tell; a batch file counts for the files it includes. Called after
# pryx_batch_files.
function(pryx_check_compiled folder)
  file(GLOB_RECURSE expected CONFIGURE_DEPENDS ${folder}/*.cpp)
  set(compiled "")
  pryx_targets_under(${folder} targets)
  foreach(target IN LISTS targets)
    pryx_compiled_sources(${target} sources)
    foreach(source IN LISTS sources)
      string(FIND "${source}" "${PROJECT_BINARY_DIR}/batches/" at)
      if(at EQUAL 0)
        file(STRINGS ${source} includes REGEX "^#include \"")
        foreach(line IN LISTS includes)
          string(REGEX REPLACE "^#include \"(.*)\"$" "${PROJECT_SOURCE_DIR}/\\1" included "${line}")
          list(APPEND compiled ${included})
        endforeach()
      else()
        list(APPEND compiled ${source})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_ITEM expected ${compiled})
  if(expected)
    list(TRANSFORM expected REPLACE "^${PROJECT_SOURCE_DIR}/" "")
    list(JOIN expected "\n  " missing)
    message(FATAL_ERROR "These files are compiled into no target, so their tests would never run:\n  ${missing}")
  endif()
endfunction()

# pryx_force_include(<folder> <header>): every file compiled into a target defined in <folder>
# and below is compiled as if it began by including <header> (a batch file once, for the
# files it includes). Set on the files, which spares the files moc writes; with precompiled
# headers (which must come first) the header is one of them. Called after pryx_batch_files.
function(pryx_force_include folder header)
  pryx_targets_under(${folder} targets)
  foreach(target IN LISTS targets)
    pryx_compiled_sources(${target} sources)
    if(NOT sources)
      continue()
    endif()
    get_target_property(precompiled ${target} PRECOMPILE_HEADERS)
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    if(reused)
      if(NOT reused IN_LIST targets)
        message(FATAL_ERROR "${target} takes its precompiled headers from ${reused}, which does not include ${header}")
      endif()
      continue()
    elseif(precompiled)
      target_precompile_headers(${target} PRIVATE ${header})
      continue()
    endif()
    foreach(source IN LISTS sources)
      set_property(SOURCE ${source} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS "-include${header}")
    endforeach()
  endforeach()
endfunction()

# Sets <out> to the .cpp files the library or program <target> compiles, by absolute path: the
# batch files in place of those they include (none for another kind of target).
function(pryx_compiled_sources target out)
  set(compiled "")
  get_target_property(type ${target} TYPE)
  if(type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$")
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.cpp$")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir})
      get_source_file_property(header_only ${source} TARGET_DIRECTORY ${target} HEADER_FILE_ONLY)
      if(NOT header_only)
        list(APPEND compiled ${source})
      endif()
    endforeach()
  endif()
  set(${out} ${compiled} PARENT_SCOPE)
endfunction()
