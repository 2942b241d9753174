/*
 * Cuts a text into reader-visible characters by walking Qt's grapheme boundaries and copying the
 * stretch between neighbours; empty text gives an empty list.
 */
#include "utils/text_graphemes.h"

#include <QTextBoundaryFinder>

namespace quorvalen {

QStringList graphemesOf(const QString& text) {
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        if (end > start) out.append(text.mid(start, end - start));
        start = end;
    }
    return out;
}

}  // namespace quorvalen
