import QtQuick
import QtTest
import Ovik.Recording

// The views reach the one recorder through the RecordingHub singleton.
TestCase {
    name: "RecordingHub"

    function test_theRecorderIsReachableAndIdle() {
        var recorder = RecordingHub.coordinator
        verify(recorder !== null)
        compare(recorder.phase, RecordingCoordinator.Phase.idle)
        compare(recorder.liveTranscript.length, 0)
        compare(recorder.errorMessage, "")
    }

    function test_theRecordScreensFieldsCanBeWritten() {
        var recorder = RecordingHub.coordinator
        recorder.includeSystemAudio = false
        compare(recorder.includeSystemAudio, false)
        recorder.includeSystemAudio = true
        recorder.roughNotes = "- agenda"
        compare(recorder.roughNotes, "- agenda")
        recorder.roughNotes = ""
    }
}
