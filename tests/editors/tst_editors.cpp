#include "soundtest.h"
#include "tests.h"

#include <QApplication>
#include <QtTest>

#include <memory>

int main(int argc, char **argv)
{
    // Before the first playback of the process opens the audio system.
    if (!soundtest::installCaptureDevice())
        return 1;
    QApplication app(argc, argv);
    int failed = 0;
    for (QObject *(*make)() :
        { &newSoundSelectorTest, &newExpanderTest, &newRouteEditorTest, &newStopEditorTest, &newSpeakButtonTest }) {
        std::unique_ptr<QObject> test(make());
        failed += QTest::qExec(test.get(), argc, argv);
    }
    return failed;
}
