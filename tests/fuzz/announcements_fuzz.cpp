// The document database's answer to the announcements query, as the documents plug-in reads it, then
// each document as an announcement and its link. A link leads only to a known screen or an http(s)
// page.
#include <QDateTime>
#include <stdexcept>

#include "announcements/announcement_ad.h"
#include "announcements/announcement_link_resolver.h"
#include "cloud_documents/rest_cloud_documents.h"
#include "fuzz_support.h"

using namespace quorvalen;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    QList<platform::CloudDocument> documents;
    try {
        documents = plugins::RestCloudDocuments::documentsFromAnswer(fuzz::bytesOf(data, size));
    } catch (const std::runtime_error&) {
        return 0;
    }
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'780'000'000);
    for (const platform::CloudDocument& document : documents) {
        const std::optional<AnnouncementAd> ad = AnnouncementAd::tryFromDocument(document);
        if (!ad) continue;
        ad->isEligibleAt(now);
        ad->effectiveDedupeKey();
        ad->hasImage();
        const AnnouncementLinkAction action = AnnouncementLinkResolver::resolve(ad->link);
        if (action.kind == AnnouncementLinkKind::internal)
            fuzz::check(AnnouncementLinkResolver::allowedRoutes().contains(action.route), "a link to a screen not allowed");
        if (action.kind == AnnouncementLinkKind::external) {
            const QString scheme = action.uri.scheme().toLower();
            fuzz::check(scheme == "https" || scheme == "http", "a link outside http(s)");
        }
    }
    return 0;
}
