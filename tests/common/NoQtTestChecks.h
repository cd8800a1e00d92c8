#pragma once
// Put before every file of the tests (tests/CMakeLists.txt). A Qt Test check (QVERIFY,
// QCOMPARE, QTRY_*, ...) that does not hold returns from the function it stands in without
// a word: inside a GoogleTest test, GoogleTest then reports the test passed. Their names are
// poisoned here, so that a use does not compile: checks are GoogleTest's, and a wait is
// QTest::qWaitFor followed by one. Qt's header comes first, so that its include guard keeps
// it from defining them again; each macro that stands for a check is poisoned itself, since
// a poisoned name inside a macro defined before the poison goes unnoticed.
#if __has_include(<QtTest/qtestcase.h>)
#include <QtTest/qtestcase.h>
#endif

#undef QVERIFY
#undef QVERIFY2
#undef QFAIL
#undef QCOMPARE
#undef QCOMPARE_OP_IMPL
#undef QCOMPARE_EQ
#undef QCOMPARE_NE
#undef QCOMPARE_LT
#undef QCOMPARE_LE
#undef QCOMPARE_GT
#undef QCOMPARE_GE
#undef QVERIFY_THROWS_NO_EXCEPTION
#undef QVERIFY_THROWS_EXCEPTION
#undef QVERIFY_EXCEPTION_THROWN
#undef QTRY_LOOP_IMPL
#undef QTRY_TIMEOUT_DEBUG_IMPL
#undef QTRY_IMPL
#undef QTRY_VERIFY
#undef QTRY_VERIFY_WITH_TIMEOUT
#undef QTRY_VERIFY2
#undef QTRY_VERIFY2_WITH_TIMEOUT
#undef QTRY_COMPARE
#undef QTRY_COMPARE_WITH_TIMEOUT
#undef QTRY_COMPARE_OP_WITH_TIMEOUT_IMPL
#undef QTRY_COMPARE_EQ
#undef QTRY_COMPARE_EQ_WITH_TIMEOUT
#undef QTRY_COMPARE_NE
#undef QTRY_COMPARE_NE_WITH_TIMEOUT
#undef QTRY_COMPARE_LT
#undef QTRY_COMPARE_LT_WITH_TIMEOUT
#undef QTRY_COMPARE_LE
#undef QTRY_COMPARE_LE_WITH_TIMEOUT
#undef QTRY_COMPARE_GT
#undef QTRY_COMPARE_GT_WITH_TIMEOUT
#undef QTRY_COMPARE_GE
#undef QTRY_COMPARE_GE_WITH_TIMEOUT
#undef QSKIP
#undef QSKIP_INTERNAL
#undef QEXPECT_FAIL
#undef QTEST

#pragma GCC poison QVERIFY QVERIFY2 QFAIL QCOMPARE QCOMPARE_OP_IMPL
#pragma GCC poison QCOMPARE_EQ QCOMPARE_NE QCOMPARE_LT QCOMPARE_LE QCOMPARE_GT QCOMPARE_GE
#pragma GCC poison QVERIFY_THROWS_NO_EXCEPTION QVERIFY_THROWS_EXCEPTION QVERIFY_EXCEPTION_THROWN
#pragma GCC poison QTRY_LOOP_IMPL QTRY_TIMEOUT_DEBUG_IMPL QTRY_IMPL
#pragma GCC poison QTRY_VERIFY QTRY_VERIFY_WITH_TIMEOUT QTRY_VERIFY2 QTRY_VERIFY2_WITH_TIMEOUT
#pragma GCC poison QTRY_COMPARE QTRY_COMPARE_WITH_TIMEOUT QTRY_COMPARE_OP_WITH_TIMEOUT_IMPL
#pragma GCC poison QTRY_COMPARE_EQ QTRY_COMPARE_EQ_WITH_TIMEOUT QTRY_COMPARE_NE QTRY_COMPARE_NE_WITH_TIMEOUT
#pragma GCC poison QTRY_COMPARE_LT QTRY_COMPARE_LT_WITH_TIMEOUT QTRY_COMPARE_LE QTRY_COMPARE_LE_WITH_TIMEOUT
#pragma GCC poison QTRY_COMPARE_GT QTRY_COMPARE_GT_WITH_TIMEOUT QTRY_COMPARE_GE QTRY_COMPARE_GE_WITH_TIMEOUT
#pragma GCC poison QSKIP QSKIP_INTERNAL QEXPECT_FAIL QTEST
