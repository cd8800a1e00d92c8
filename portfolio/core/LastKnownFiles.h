#pragma once
// The portfolio's files (port2.ini, its quote cache, the window's column set) as a window
// last read or wrote them: what another program saved since is told from them. A save
// compares the files with them and writes its own within one hold of the data folder's set
// lock, so that no other program's save lands between the look and the write.
#include "platform/core/Prompts.h"
#include "platform/core/SetLock.h"
#include "portfolio/core/PortfolioChanges.h"
#include "portfolio/core/PortfolioModel.h"

#include <QString>
#include <map>
#include <optional>

namespace portfolio {

class LastKnownFiles {
public:
    explicit LastKnownFiles(QString dataFolder);
    const QString& DataFolder() const { return m_dataFolder; }
    QString PortfolioPath() const;
    QString CachePath() const;

    // A file as it is on disk now; of a file that held these bytes (none for one that was not there).
    static FileFingerprint OnDisk(const QString& path);
    static FileFingerprint Of(const std::optional<QByteArray>& bytes);

    // A file as last read or written (none when it never was).
    FileFingerprint Known(const QString& path) const;
    void Note(const QString& path, FileFingerprint print) { m_known[path] = std::move(print); }
    // As it is on disk now.
    void Note(const QString& path) { Note(path, OnDisk(path)); }
    // port2.ini and the quote cache as they are on disk; as these bytes held them.
    void NotePortfolioOnDisk();
    void NotePortfolio(const PortfolioModel::FileBytes& bytes);
    // Whether a file is no longer the one last read or written.
    bool Moved(const QString& path) const { return !Known(path).SameAs(path); }
    // Whether port2.ini or the quote cache is.
    bool PortfolioMoved() const { return Moved(PortfolioPath()) || Moved(CachePath()); }
    // Whether files of these bytes are the port2.ini and quote cache last read or written.
    bool Match(const PortfolioModel::FileBytes& bytes) const;

    // The data folder's set lock, held for a look at the files and what follows from it (the
    // write of a save). It may be let go while the user is asked something and taken again:
    // the caller then looks at the files again.
    class Hold {
    public:
        // Not taken yet.
        explicit Hold(const LastKnownFiles& files) : m_folder(files.m_dataFolder) {}
        Hold(const LastKnownFiles& files, int waitMs) : m_folder(files.m_dataFolder) { Take(waitMs); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        bool Held() const { return m_lock && m_lock->Held(); }
        // What holds the lock when it could not be taken.
        QString Why() const { return m_lock ? m_lock->Why() : QString(); }
        void Release() { m_lock.reset(); }
        bool Take(int waitMs)
        {
            m_lock.reset();
            m_lock.emplace(m_folder, waitMs);
            return m_lock->Held();
        }
        // Takes it for something the user asked for (a save, a backup, a restore): while
        // another program holds it, the user sees `waiting` (%1: the lock's word on what
        // holds it) and may stop waiting, the windows painting and answering meanwhile, for at
        // most `waitMs`. Held() says whether it was taken; `waited` is set when it was not
        // taken at once.
        prompts::WaitEnd Await(int waitMs, const QString& waiting, bool* waited = nullptr);

    private:
        QString m_folder;
        std::optional<safesave::SetLock> m_lock;
    };

private:
    QString m_dataFolder;
    std::map<QString, FileFingerprint> m_known;  // by path
};

} // namespace portfolio
