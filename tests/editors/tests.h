#pragma once

#include <QObject>

// The test objects of this program, run one after another by main().
QObject *newSoundSelectorTest();
QObject *newExpanderTest();
QObject *newRouteEditorTest();
QObject *newStopEditorTest();
QObject *newSpeakButtonTest();
