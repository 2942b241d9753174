#pragma once

#include <QString>
#include <stdexcept>

namespace quorvalen {

// A jingle index or take that cannot be read; the message names the first fault.
class JingleFormatError : public std::runtime_error {
public:
    explicit JingleFormatError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// A file-system refusal of the jingles folder: the message and the path it concerns.
class JingleFileError : public std::runtime_error {
public:
    JingleFileError(const QString& message, QString path)
        : std::runtime_error((message + QStringLiteral(": ") + path).toStdString()), message_(message),
          path_(std::move(path)) {}
    const QString& message() const { return message_; }
    const QString& path() const { return path_; }

private:
    QString message_;
    QString path_;
};

}  // namespace quorvalen
