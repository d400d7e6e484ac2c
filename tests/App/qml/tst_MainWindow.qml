import QtQuick
import QtTest
import Ovik

TestCase {
    id: testCase
    name: "MainWindow"
    when: windowShown

    Component {
        id: mainComponent
        Main { visible: false }
    }

    function test_showsBrandAndTitle() {
        var window = createTemporaryObject(mainComponent, testCase)
        verify(window !== null, "the main window loads")
        compare(window.title, "OVIK")
        var label = findChild(window.contentItem, "brandLabel")
        verify(label !== null)
        compare(label.text, "OVIK")
    }
}
