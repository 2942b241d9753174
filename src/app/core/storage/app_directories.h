#pragma once

#include <QString>

namespace quorvalen {

// The application's documents, support and temporary folders. Tests point them at a temporary folder.
struct AppDirectories {
    QString documents;
    QString support;
    QString temporary;

    static AppDirectories standard();
    // Creates the three folders when missing; false when one cannot be made.
    bool ensureExist() const;
};

}  // namespace quorvalen
