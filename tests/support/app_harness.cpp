#include "support/app_harness.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "core/storage/atomic_file.h"
#include "navigation/navigator.h"
#include "rta_app.h"

namespace quorvalen::testing {

QCoro::Task<void> FakeUpdateGate::refresh() {
    ++refreshes;
    co_return;
}

void FakeUpdateGate::setLocked(bool locked) {
    if (locked) replaceLock(RequiredUpdate{9999, QUrl("https://example.invalid/update")});
    else replaceLock(std::nullopt);
}

AppHarness::AppHarness(AppHarnessOptions options)
    : options_(std::move(options)),
      gate_(std::make_shared<FakeUpdateGate>()),
      brightness_(std::make_shared<FakeBrightness>(options_.desktopDark)) {
    directories_.documents = QDir(temp_.path()).filePath("documents");
    directories_.support = QDir(temp_.path()).filePath("support");
    directories_.temporary = QDir(temp_.path()).filePath("temporary");
    directories_.ensureExist();
    // Raw bytes win over the JSON preferences, so a test can also start from content that isn't
    // valid JSON.
    const QByteArray bytes = options_.preferenceFileBytes
                                 ? *options_.preferenceFileBytes
                                 : QByteArray::fromStdString(options_.preferences.dump(2));
    // Written in the constructor so that the file is already there when start() launches the app.
    writeFileAtomically(preferenceFilePath(directories_), bytes);
    window_ = new QWidget;
    window_->resize(1280, 800);
}

AppHarness::~AppHarness() {
    // Pages popped during the test wait for a pass of the event loop to be deleted, as in the running app.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete window_.data();
    // Lets a start-up still waiting for its first frame run to its end.
    scheduler_.advance(kMinimumSplashDuration);
    // The gate is reached through a free function and not through this object, so it is cleared
    // here and not left for the next harness.
    appUpdateGate().reset();
}

bool AppHarness::start() {
    AppLaunch launch;
    launch.content = window_.data();
    launch.scheduler = &scheduler_;
    launch.directories = directories_;
    launch.plugins = &plugins_;
    launch.systemLocale = options_.systemLocale;
    launch.cloudOptions = options_.cloudOptions;
    launch.backendBaseUrl = options_.backendBaseUrl;
    launch.privacyPolicyUrl = options_.privacyPolicyUrl;
    launch.brightness = brightness_;
    launch.assetRoots = options_.assetRoots;
    auto gate = gate_;
    launch.services.openUpdateGate = [gate](std::shared_ptr<PreferenceStore>, Scheduler&,
                                            QString) -> QCoro::Task<std::shared_ptr<AppUpdateGate>> {
        co_return gate;
    };
    // Runs after the default gate is set, so a test can replace that one too.
    if (options_.configureServices) options_.configureServices(launch.services);
    launch.releaseFirstFrame = [this] { releasedAt_ = scheduler_.now(); };
    launch.onMounted = [this](RTAApp* root) {
        root_ = root;
        mountedAt_ = scheduler_.now();
    };
    launchApp(std::move(launch));
    // Mounting may need the event loop, so up to ten passes are made, stopping once onMounted has
    // set the root. An app that never mounts gives false instead of a hang.
    for (int i = 0; i < 10 && !root_; ++i) QCoreApplication::processEvents();
    scheduler_.runDue();
    return root_ != nullptr;
}

// Dereferences without a check, as the two accessors below do.
RTAApp& AppHarness::root() const { return *root_; }

Navigator& AppHarness::navigator() const { return root_->navigator(); }

AppScope& AppHarness::scope() const { return root_->scope(); }

// Reads the file on disk and not the app's memory, so a change not yet written doesn't show. A
// file that can't be opened or parsed gives an empty object.
nlohmann::json AppHarness::storedPreferences() const {
    QFile file(preferenceFilePath(directories_));
    if (!file.open(QIODevice::ReadOnly)) return nlohmann::json::object();
    const QByteArray bytes = file.readAll();
    auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    return json.is_discarded() ? nlohmann::json::object() : json;
}

}  // namespace quorvalen::testing
