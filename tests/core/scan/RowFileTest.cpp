/*
 * Checks RowFile::Exists against a table of rows that point into a temporary folder. The rows
 * cover plain files, links, missing files and folders, and a DeepTree whose full path passes 4096
 * bytes. One row gives its file only through a fifth field of encoded path bytes, with name and
 * path both set to "?".
 */
#include "RowFile.h"

#include "DeepTree.h"
#include "TempFolder.h"

#include <QFile>
#include <gtest/gtest.h>

// A row's file is there or gone whatever the length of its path; a link counts as what it names.
TEST(RowFile, ExistsHoweverLongThePath)
{
    TempFolder temp;
    const QString top = temp.Folder(QStringLiteral("top"));
    const DeepTree tree(top, "bottom");
    // deep adds "/d" once for each DeepTree level below top, and the cases expect bottom.tif to
    // exist there.
    const QString deep = top + QString(QStringLiteral("/d")).repeated(DeepTree::kLevels);
    // Asserting the encoded length is over 4096 makes sure the deep cases really exceed that many
    // bytes.
    ASSERT_GT(QFile::encodeName(deep).size(), 4096);
    temp.File(QStringLiteral("a.tif"));
    temp.Link(temp.Path(QStringLiteral("a.tif")), QStringLiteral("link.tif"));
    // The link's target gone.tif is never created, so broken.tif dangles.
    temp.Link(temp.Path(QStringLiteral("gone.tif")), QStringLiteral("broken.tif"));

    struct Case {
        const char* what;
        ResultRow row;
        bool exists;
    };
    const Case cases[] = {
        {"a file", {"a.tif", "1", temp.Path(), "tif"}, true},
        {"a file by its bytes", {"?", "1", "?", "tif", QFile::encodeName(temp.Path(QStringLiteral("a.tif")))}, true},
        {"a link to a file", {"link.tif", "1", temp.Path(), "tif"}, true},
        {"a link to nothing", {"broken.tif", "1", temp.Path(), "tif"}, false},
        {"a file that is gone", {"gone.tif", "1", temp.Path(), "tif"}, false},
        {"a folder that is gone", {"a.tif", "1", temp.Path(QStringLiteral("gone")), "tif"}, false},
        {"deeper than any path", {"bottom.tif", "1", deep, "tif"}, true},
        {"gone, deeper than any path", {"gone.tif", "1", deep, "tif"}, false},
        {"a folder deeper than any path that is gone", {"bottom.tif", "1", deep + QStringLiteral("/d"), "tif"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RowFile::Exists(c.row), c.exists) << c.what;
}
