#include "app/explorer_dialog.h"

#include <windows.h>
#include <shobjidl.h>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QWidget>
#include <string>

#include "app/texts.h"

namespace app {
namespace {

// One reference to a COM object, released when it goes.
template <typename T>
class Com {
public:
    Com() = default;
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    ~Com() {
        if (object_) object_->Release();
    }
    T* operator->() const { return object_; }
    T* get() const { return object_; }
    void** out() { return reinterpret_cast<void**>(&object_); }

private:
    T* object_ = nullptr;
};

// COM for this thread while the dialog is up; Qt's Windows platform has usually set it up already.
class ComForThisThread {
public:
    ComForThisThread() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ComForThisThread(const ComForThisThread&) = delete;
    ComForThisThread& operator=(const ComForThisThread&) = delete;
    ~ComForThisThread() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }

private:
    HRESULT result_;
};

std::wstring wide(const QString& text) { return QDir::toNativeSeparators(text).toStdWString(); }

bool itemOf(const QString& folder, Com<IShellItem>& item) {
    return SUCCEEDED(SHCreateItemFromParsingName(wide(folder).c_str(), nullptr, IID_IShellItem, item.out()));
}

// The window the dialog belongs to: it stays in front of it and blocks it while open. Only a window of the
// Windows platform has a handle of the system's.
HWND ownerOf(QWidget* parent) {
    if (!parent || QGuiApplication::platformName() != QLatin1String("windows")) return nullptr;
    const HWND owner = reinterpret_cast<HWND>(parent->window()->winId());
    return IsWindow(owner) ? owner : nullptr;
}

}  // namespace

std::optional<QString> openInExplorersDialog(QWidget* parent, const QString& startFile, const QString& startFolder,
                                             const QStringList& places) {
    const ComForThisThread com;
    Com<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog, dialog.out())))
        return std::nullopt;

    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    // Files of the disk only; the program's working folder stays; a save editor's file is no recent document.
    // Any name may be typed, also of a file that does not exist: the loader says what it finds.
    options = (options | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR | FOS_DONTADDTORECENT) & ~FOS_FILEMUSTEXIST;
    dialog->SetOptions(options);
    const std::wstring filterName = text::kOpenFilterName.toStdWString();
    const std::wstring filterPattern = text::kOpenFilterPattern.toStdWString();  // Windows matches any letter case
    const COMDLG_FILTERSPEC filter{filterName.c_str(), filterPattern.c_str()};
    dialog->SetFileTypes(1, &filter);

    // Added on top one after the other: the last added is first, so the first place goes last.
    for (auto place = places.crbegin(); place != places.crend(); ++place) {
        Com<IShellItem> item;
        if (itemOf(*place, item)) dialog->AddPlace(item.get(), FDAP_TOP);
    }
    const QFileInfo start(startFile);
    const bool startsAtFile = !startFile.isEmpty() && start.dir().exists();
    const QString folder = startsAtFile ? start.absolutePath() : startFolder;
    if (!folder.isEmpty()) {
        Com<IShellItem> item;
        if (itemOf(folder, item)) dialog->SetFolder(item.get());
    }
    if (startsAtFile) dialog->SetFileName(start.fileName().toStdWString().c_str());

    // Cancelled, or not shown at all.
    if (FAILED(dialog->Show(ownerOf(parent)))) return std::nullopt;
    Com<IShellItem> result;
    PWSTR path = nullptr;
    if (FAILED(dialog->GetResult(reinterpret_cast<IShellItem**>(result.out()))) ||
        FAILED(result->GetDisplayName(SIGDN_FILESYSPATH, &path)))
        return std::nullopt;
    const QString chosen = QString::fromWCharArray(path);
    CoTaskMemFree(path);
    return chosen;
}

}  // namespace app
