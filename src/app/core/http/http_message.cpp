/*
 * Stores header fields as a list of pairs whose names compare without regard to case, and supplies
 * a body already held in memory.
 */
#include "core/http/http_message.h"

#include "utils/copy_of.h"

namespace quorvalen {

namespace {

bool sameName(const QByteArray& a, const QByteArray& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

class BytesBody final : public HttpBody {
public:
    explicit BytesBody(QByteArray bytes) : bytes_(std::move(bytes)) {}
    QCoro::Task<QByteArray> readAll() override {
        // Set when the read starts, whether or not the caller goes on to use the bytes.
        started_ = true;
        co_return copyOf(bytes_);
    }
    bool readStarted() const override { return started_; }

private:
    QByteArray bytes_;
    bool started_ = false;
};

}  // namespace

void HttpHeaders::set(const QByteArray& name, const QByteArray& value) {
    // Setting "Accept" and then "accept" leaves one field, with the second spelling and value, at
    // the end of the list.
    remove(name);
    fields_.append({name, value});
}

void HttpHeaders::remove(const QByteArray& name) {
    fields_.removeIf([&](const QPair<QByteArray, QByteArray>& field) { return sameName(field.first, name); });
}

std::optional<QByteArray> HttpHeaders::value(const QByteArray& name) const {
    for (const auto& field : fields_)
        if (sameName(field.first, name)) return field.second;
    return std::nullopt;
}

std::shared_ptr<HttpBody> HttpBody::of(QByteArray bytes) { return std::make_shared<BytesBody>(std::move(bytes)); }

}  // namespace quorvalen
