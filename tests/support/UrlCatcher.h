// Stands in for the desktop while it lives: the addresses the program asks to open (web pages,
// files, folders) are recorded instead of opened.
#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    explicit UrlCatcher(const QStringList& schemes = {QStringLiteral("file"), QStringLiteral("http"),
                                                      QStringLiteral("https")});
    ~UrlCatcher() override;

    QList<QUrl> opened;

public slots:
    void Open(const QUrl& url);

private:
    QStringList schemes_;
};
