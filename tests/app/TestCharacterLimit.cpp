// Tests of the character limit on line edits: typing, pasting and setting text with emoji.
#include "app/dialogs/CharacterLimit.h"
#include "core/text/TextLength.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

// One character outside the Basic Multilingual Plane, so it takes two UTF-16 units. Thirty of them
// are 30 characters but 60 units, which is where a character limit and QLineEdit's unit-based
// maxLength part ways.
const QString kGuitar = QStringLiteral(u"\U0001F3B8");

// One change to a field, done as a person or the program would do it.
void apply(QLineEdit& edit, const QString& action, const QString& text) {
    // "type" sends one key event carrying the text, as a keyboard would. "insert" and "paste" use
    // QLineEdit's own editing calls, and paste goes through the system clipboard, which it
    // overwrites. Any other action, in practice "setText", replaces the whole text from code.
    if (action == QLatin1String("type")) {
        QTest::sendKeyEvent(QTest::Click, &edit, Qt::Key_unknown, text, Qt::NoModifier);
    } else if (action == QLatin1String("insert")) {
        edit.insert(text);
    } else if (action == QLatin1String("paste")) {
        QApplication::clipboard()->setText(text);
        edit.paste();
    } else {
        edit.setText(text);
    }
}

} // namespace

class TestCharacterLimit : public QObject {
    Q_OBJECT

private slots:
    // `before` is in the field, the cursor at `cursor` (units); then the action. Rows of plain
    // text must also give exactly what QLineEdit::setMaxLength gives.
    void limit_data() {
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("action"); // type, insert, paste or setText
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("cursorAfter");
        const QString g = kGuitar;
        const QString a30 = QString(30, QLatin1Char('a'));
        const QString g29 = QString(g).repeated(29), g30 = QString(g).repeated(30);

        QTest::newRow("30 letters, 31st typed") << 30 << a30 << 30 << "type"
                                                << "x" << a30 << 30;
        QTest::newRow("29 letters, 30th typed") << 30 << a30.left(29) << 29 << "type"
                                                << "x" << a30.left(29) + "x" << 30;
        // Twenty-nine emoji are 58 units with the cursor at the end. Typing one more gives 30
        // characters in 60 units, which a unit limit of 30 would refuse.
        QTest::newRow("30th character an emoji") << 30 << g29 << 58 << "type" << g << g30 << 60;
        QTest::newRow("31st character an emoji") << 30 << g30 << 60 << "type" << g << g30 << 60;
        // Typing into the middle of a full field is refused outright: nothing is pushed off the
        // end, and the cursor stays at unit 2, between the first and second emoji.
        QTest::newRow("31st character typed in the middle") << 30 << g30 << 2 << "type"
                                                            << "x" << g30 << 2;
        // Twenty-seven letters leave room for three, so only "bcd" of "bcdef" is pasted and the
        // cursor lands at 30.
        QTest::newRow("paste keeps what fits") << 30 << a30.left(27) << 27 << "paste"
                                               << "bcdef" << a30.left(27) + "bcd" << 30;
        // The 54 units are 27 emoji. Of the four inserted, only three fit, each kept whole, so the
        // cursor ends at unit 60.
        QTest::newRow("insert of emoji keeps what fits")
            << 30 << g29.left(54) << 54 << "insert" << g + g + g + g << g30 << 60;
        // With limit 3, "ab" leaves room for one character. The first emoji goes in at unit 1, the
        // second is dropped, and the cursor ends after the emoji at unit 3.
        QTest::newRow("insert in the middle") << 3 << "ab" << 1 << "insert" << g + g << "a" + g + "b" << 3;
        QTest::newRow("insert in the middle, plain") << 5 << "abcd" << 2 << "insert"
                                                     << "xyz"
                                                     << "abxcd" << 3;
        // Cursor -2 selects "cd", which the insert replaces. "abxyz" would be five characters, so
        // the insert is cut to "xy" and the cursor ends after it at 4.
        QTest::newRow("insert over a selection") << 4 << "abcd" << -2 << "insert"
                                                 << "xyz"
                                                 << "abxy" << 4;
        // A full field refuses even a letter it already holds, and both text and cursor stay as
        // they were.
        QTest::newRow("insert of a repeated letter") << 2 << "ab" << 0 << "insert"
                                                     << "a"
                                                     << "ab" << 0;
        QTest::newRow("setText of 31 letters") << 30 << "" << 0 << "setText" << a30 + "x" << a30 << 30;
        QTest::newRow("setText of 31 emoji") << 30 << "x" << 1 << "setText" << g30 + g << g30 << 60;
        QTest::newRow("setText of 30 emoji") << 30 << "" << 0 << "setText" << g30 << g30 << 60;
        // A setText beyond the limit keeps the first characters of the new text. The next row
        // shows that this holds even when the old text matched its end.
        QTest::newRow("setText longer, same start") << 4 << "abcd" << 4 << "setText"
                                                    << "abcdef"
                                                    << "abcd" << 4;
        QTest::newRow("setText longer, same end") << 4 << "cdef" << 4 << "setText"
                                                  << "abcdef"
                                                  << "abcd" << 4;
        // Unpaired low surrogates count as one character each. Two in the field plus two inserted
        // would be four, so limit 3 keeps only the first inserted one.
        QTest::newRow("escaped bytes count once")
            << 3 << QStringLiteral(u"\xDC80\xDC81") << 2 << "insert" << QStringLiteral(u"\xDC82\xDC83")
            << QStringLiteral(u"\xDC80\xDC81\xDC82") << 3;
    }
    void limit() {
        QFETCH(int, limit);
        QFETCH(QString, before);
        QFETCH(int, cursor);
        QFETCH(QString, action);
        QFETCH(QString, text);
        QFETCH(QString, after);
        QFETCH(int, cursorAfter);

        QLineEdit edit;
        edit.setObjectName(QStringLiteral("field"));
        SetMaxCharacters(&edit, limit);
        QCOMPARE(MaxCharacters(&edit), limit);
        // A second field limited by Qt's own unit count, used below as the reference for rows
        // without emoji.
        QLineEdit plain; // the same field as Qt limits it
        plain.setMaxLength(limit);
        for (QLineEdit* e : {&edit, &plain}) {
            e->setText(before);
            if (cursor < 0)
                e->setSelection(e->text().size(), cursor); // the last -cursor units, selected backwards
            else
                e->setCursorPosition(cursor);
        }

        QSignalSpy edited(&edit, &QLineEdit::textEdited);
        apply(edit, action, text);
        QCOMPARE(edit.text(), after);
        QCOMPARE(edit.cursorPosition(), cursorAfter);
        QVERIFY(CharCount(edit.text()) <= limit);
        QVERIFY(!HasStraySurrogate(edit.text()));
        if (edit.text() == before)
            QCOMPARE(edited.count(), 0); // a refused change is no change

        // The comparison with setMaxLength runs only when every character is a single unit,
        // because only then do a character limit and a unit limit count the same. Rows holding the
        // emoji skip it.
        const bool bmp = CharCount(before + text) == (before + text).size();
        if (bmp) {
            apply(plain, action, text);
            QCOMPARE(edit.text(), plain.text());
            QCOMPARE(edit.cursorPosition(), plain.cursorPosition());
        }
    }

    // A refused keystroke leaves the field's undo history alone.
    void refusedKeystrokeKeepsUndo() {
        // After "ab" fills the field, the refused "c" must not have replaced the undo history, so
        // one undo still takes back typed text and leaves fewer than two units.
        QLineEdit edit;
        SetMaxCharacters(&edit, 2);
        QTest::keyClicks(&edit, QStringLiteral("ab"));
        QTest::keyClick(&edit, Qt::Key_C);
        QCOMPARE(edit.text(), QStringLiteral("ab"));
        QVERIFY(edit.isUndoAvailable());
        edit.undo();
        QVERIFY(edit.text().size() < 2);
    }

    // The limit applies to what the field already holds, and can be changed.
    void limitSetOnAFilledField() {
        // A field never given a limit reports -1. The five emoji fit the unit limit of 10 exactly;
        // a limit of 4 characters then cuts the existing text to four emoji.
        QLineEdit edit;
        QCOMPARE(MaxCharacters(&edit), -1);
        edit.setMaxLength(10);
        edit.setText(QString(kGuitar).repeated(5));
        SetMaxCharacters(&edit, 4);
        QCOMPARE(edit.text(), QString(kGuitar).repeated(4));
        // Raising the limit to 30 must also drop the earlier unit limit, or the 60 units of 30
        // emoji below would be cut to 10.
        SetMaxCharacters(&edit, 30);
        QCOMPARE(MaxCharacters(&edit), 30);
        edit.setText(QString(kGuitar).repeated(30)); // the old unit limit of 10 is gone
        QCOMPARE(CharCount(edit.text()), 30);
        QVERIFY(edit.hasAcceptableInput());
    }
};

// QTEST_MAIN provides the QApplication that the line edits and the clipboard need.
QTEST_MAIN(TestCharacterLimit)
#include "TestCharacterLimit.moc"
