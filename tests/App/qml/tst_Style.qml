import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtTest
import Ovik

// The program's one look for stock controls, measured on what is drawn: every
// text of an enabled control at least 4.5 : 1 against what lies behind it on
// the dark theme; the focus ring on a control reached by Tab (not on one
// clicked), and the form scrolling the tabbed-to control into view; Tab
// leaving multi-line fields; Return pressing the focused button; the
// destructive confirmation defaulting to Cancel.
TestCase {
    id: testCase
    name: "Style"
    when: windowShown
    visible: true
    width: 700
    height: 560

    function init() {
        OvikLanguage.setChoiceRaw("english")
    }

    // ---- contrast ------------------------------------------------------------------

    // Each control alone on the theme's window colour.
    Component {
        id: stage
        Rectangle {
            width: 420
            height: 80
            color: Theme.background
        }
    }
    Component { id: flatButton; Button { x: 20; y: 20; flat: true; text: "Add"; font.pixelSize: Theme.bodySize } }
    Component { id: flatIconButton; Button { x: 20; y: 20; flat: true; text: "Send audio to my other devices"; font.pixelSize: Theme.bodySize } }
    Component { id: plainButton; Button { x: 20; y: 20; text: "Rebuild all, free"; font.pixelSize: Theme.bodySize } }
    Component { id: highlightedButton; Button { x: 20; y: 20; text: "Done"; highlighted: true; font.pixelSize: Theme.bodySize } }
    Component { id: destructiveButton; DestructiveButton { x: 20; y: 20; text: "Forget"; font.pixelSize: Theme.bodySize } }
    Component { id: toolButton; ToolButton { x: 20; y: 20; text: "‹ Settings"; font.pixelSize: Theme.bodySize } }
    Component { id: switchControl; Switch { x: 20; y: 20; text: "Due date"; font.pixelSize: Theme.bodySize } }
    Component { id: checkBox; CheckBox { x: 20; y: 20; text: "Remember"; font.pixelSize: Theme.bodySize } }
    Component { id: radioButton; RadioButton { x: 20; y: 20; text: "Daily"; font.pixelSize: Theme.bodySize } }
    Component { id: textField; TextField { x: 20; y: 20; width: 300; text: "sk-ant-key"; font.pixelSize: Theme.bodySize } }
    Component { id: placeholderField; TextField { x: 20; y: 20; width: 300; placeholderText: "Action item"; font.pixelSize: Theme.bodySize } }
    Component { id: textArea; TextArea { x: 20; y: 10; width: 300; text: "Ship the build"; font.pixelSize: Theme.bodySize } }
    Component { id: comboBox; ComboBox { x: 20; y: 20; width: 200; model: ["Korean", "English"]; font.pixelSize: Theme.bodySize } }
    Component { id: spinBox; SpinBox { x: 20; y: 20; value: 42; font.pixelSize: Theme.bodySize } }
    Component { id: itemDelegate; ItemDelegate { x: 0; y: 10; width: 400; text: "Daily wrap-up"; font.pixelSize: Theme.bodySize } }
    Component { id: menuItem; MenuItem { x: 0; y: 10; width: 300; text: "Share as file"; font.pixelSize: Theme.bodySize } }
    // A menu item is drawn on its menu's face (the theme's surface).
    Component { id: destructiveMenuItem; Rectangle {
        readonly property Item contentItem: item.contentItem
        readonly property alias item: item
        x: 0; y: 10; width: 300; height: item.height; color: Theme.surface
        DestructiveMenuItem { id: item; width: 300; text: "Delete"; font.pixelSize: Theme.bodySize }
    } }
    Component { id: highlightedDestructiveMenuItem; Rectangle {
        readonly property Item contentItem: item.contentItem
        readonly property alias item: item
        x: 0; y: 10; width: 300; height: item.height; color: Theme.surface
        DestructiveMenuItem { id: item; width: 300; text: "Delete"; highlighted: true; font.pixelSize: Theme.bodySize }
    } }
    Component { id: label; Label { x: 20; y: 20; text: "Pull attendees from your calendar"; font.pixelSize: Theme.bodySize } }

    function channel(v) {
        return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)
    }
    function luminance(c) {
        return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b)
    }
    function contrast(a, b) {
        const la = luminance(a), lb = luminance(b)
        return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05)
    }
    function key(c) {
        return Math.round(c.r * 255) + "," + Math.round(c.g * 255) + "," + Math.round(c.b * 255)
    }
    // The colours drawn over `item`, read from a picture of the whole test
    // window (a picture of an item alone is cut from its parent's corner).
    function visit(item, each) {
        const image = grabImage(testCase)
        const at = item.mapToItem(testCase, 0, 0)
        const left = Math.max(0, Math.round(at.x)), top = Math.max(0, Math.round(at.y))
        const right = Math.min(image.width, Math.round(at.x + item.width))
        const bottom = Math.min(image.height, Math.round(at.y + item.height))
        for (let y = top; y < bottom; ++y)
            for (let x = left; x < right; ++x)
                each(image.pixel(x, y))
    }
    // The colour behind the text (the most common pixel of the text's box)
    // and the text's own colour (the pixel furthest from it in contrast).
    function measure(item) {
        const counts = {}
        const colours = {}
        visit(item, c => {
            const k = key(c)
            counts[k] = (counts[k] || 0) + 1
            colours[k] = c
        })
        let background = null, most = -1
        for (const k in counts) {
            if (counts[k] > most) {
                most = counts[k]
                background = colours[k]
            }
        }
        let text = background, best = 1
        for (const k in colours) {
            const ratio = contrast(colours[k], background)
            if (ratio > best) {
                best = ratio
                text = colours[k]
            }
        }
        return { background: background, text: text, ratio: best }
    }

    function test_textReadsOnTheDarkTheme_data() {
        return [
            { tag: "flat button", component: flatButton },
            { tag: "flat button with a long text", component: flatIconButton },
            { tag: "button", component: plainButton },
            { tag: "highlighted button", component: highlightedButton },
            { tag: "destructive button", component: destructiveButton },
            { tag: "tool button", component: toolButton },
            { tag: "switch", component: switchControl },
            { tag: "check box", component: checkBox },
            { tag: "radio button", component: radioButton },
            { tag: "text field", component: textField },
            { tag: "placeholder", component: placeholderField, placeholder: true },
            { tag: "text area", component: textArea },
            { tag: "combo box", component: comboBox },
            { tag: "spin box", component: spinBox },
            { tag: "item delegate", component: itemDelegate },
            { tag: "menu item", component: menuItem },
            { tag: "destructive menu item", component: destructiveMenuItem },
            { tag: "destructive menu item under the keyboard", component: highlightedDestructiveMenuItem },
            { tag: "label", component: label },
        ]
    }
    function test_textReadsOnTheDarkTheme(data) {
        const holder = createTemporaryObject(stage, testCase)
        const control = createTemporaryObject(data.component, holder)
        verify(control)
        waitForRendering(holder)
        // The text's own box where the control has one (not the indicator
        // or the frame beside it), else the whole control.
        const textBox = control.contentItem && control.contentItem.width > 4 && !data.placeholder
                        ? control.contentItem : control
        const seen = measure(textBox)
        verify(seen.ratio >= 4.5,
               data.tag + ": text " + seen.text + " on " + seen.background + " is only " + seen.ratio.toFixed(2) + " : 1")
    }

    function test_destructiveButtonLooksDestructive() {
        const holder = createTemporaryObject(stage, testCase)
        const control = createTemporaryObject(destructiveButton, holder)
        waitForRendering(holder)
        const seen = measure(control.contentItem)
        verify(seen.text.r > 0.9 && seen.text.g < 0.6 && seen.text.b < 0.6, "the text is " + seen.text)
    }

    // A destructive menu item says so, and its text is the destructive red
    // on the menu; under the keyboard it reads white on a red.
    function test_destructiveMenuItemLooksDestructive() {
        const holder = createTemporaryObject(stage, testCase)
        const control = createTemporaryObject(destructiveMenuItem, holder)
        verify(control.item.destructive)
        waitForRendering(holder)
        const seen = measure(control.contentItem)
        verify(seen.text.r > 0.9 && seen.text.g < 0.65 && seen.text.b < 0.65, "the text is " + seen.text)
        const lit = createTemporaryObject(highlightedDestructiveMenuItem, holder)
        waitForRendering(holder)
        const under = measure(lit.contentItem)
        verify(under.background.r > 0.6 && under.background.g < 0.35 && under.background.b < 0.35,
               "under the keyboard the item lies on " + under.background)
    }

    // The destructive red against the lightest face the button takes in
    // each state (the face's gradient runs lighter towards its top, and
    // lighter still under the pointer): the face is read down a column
    // inside the frame, left of the label.
    function test_destructiveLabelReadsInEveryState_data() {
        return [
            { tag: "at rest", hover: false, press: false },
            { tag: "under the pointer", hover: true, press: false },
            { tag: "pressed", hover: true, press: true },
        ]
    }
    function test_destructiveLabelReadsInEveryState(data) {
        const holder = createTemporaryObject(stage, testCase)
        const control = createTemporaryObject(destructiveButton, holder)
        // As on a desktop with a pointer (the test platform may turn hover
        // effects off).
        control.hoverEnabled = true
        waitForRendering(holder)
        mouseMove(testCase, 2, 2)
        tryCompare(control, "hovered", false)
        if (data.hover) {
            mouseMove(control, control.width / 2, control.height / 2)
            tryCompare(control, "hovered", true)
        }
        if (data.press) {
            mousePress(control, control.width / 2, control.height / 2)
            tryCompare(control, "down", true)
        }
        waitForRendering(holder)
        const image = grabImage(testCase)
        const at = control.mapToItem(testCase, 0, 0)
        const column = Math.round(at.x + control.contentItem.x - 2)
        verify(control.contentItem.x >= 4, "no face left of the label")
        let lightest = null
        for (let y = Math.round(at.y) + 2; y < Math.round(at.y + control.height) - 2; ++y) {
            const c = image.pixel(column, y)
            if (lightest === null || luminance(c) > luminance(lightest))
                lightest = c
        }
        const ratio = contrast(Theme.destructive, lightest)
        if (data.press)
            mouseRelease(control, control.width / 2, control.height / 2)
        verify(ratio >= 4.5, data.tag + ": " + Theme.destructive + " on the face " + lightest + " is only "
               + ratio.toFixed(2) + " : 1")
        // The label is drawn in that red.
        let red = 0
        visit(control.contentItem, c => {
            if (Math.abs(c.r - Theme.destructive.r) < 0.02 && Math.abs(c.g - Theme.destructive.g) < 0.02
                    && Math.abs(c.b - Theme.destructive.b) < 0.02)
                ++red
        })
        verify(red > 20, data.tag + ": the label is not drawn in " + Theme.destructive)
    }

    // ---- focus ring ----------------------------------------------------------------

    Component {
        id: focusForm
        Rectangle {
            property alias stock: stockButton
            property alias custom: customButton
            property alias field: fieldControl
            width: 600
            height: 120
            color: Theme.background
            Row {
                x: 20; y: 30
                spacing: 24
                Button { id: stockButton; objectName: "stock"; text: "New Recording" }
                OvikPressStyle {
                    id: customButton
                    objectName: "custom"
                    contentItem: Rectangle {
                        implicitWidth: 90; implicitHeight: 32; radius: 16
                        color: Qt.rgba(1, 1, 1, 0.12)
                        Text { anchors.centerIn: parent; text: "SOLM"; color: "white" }
                    }
                }
                TextField { id: fieldControl; objectName: "field"; width: 160; placeholderText: "Add a task…" }
            }
        }
    }

    function ringOf(item) {
        for (let i = 0; i < item.children.length; ++i)
            if (item.children[i].objectName === "focusRing")
                return item.children[i]
        return null
    }
    function ringShows(item) {
        const ring = ringOf(item)
        return ring !== null && ring.visible
    }
    // Pixels of the ring's colour drawn over the item.
    function ringPixels(item) {
        let n = 0
        visit(item, c => {
            if (Math.abs(c.r - Theme.focusRing.r) < 0.08 && Math.abs(c.g - Theme.focusRing.g) < 0.08
                    && Math.abs(c.b - Theme.focusRing.b) < 0.08)
                ++n
        })
        return n
    }

    function test_focusRingFollowsTheKeyboard() {
        const form = createTemporaryObject(focusForm, testCase)
        waitForRendering(form)

        // A click gives no focus, and so no ring.
        mouseClick(form.stock)
        verify(!form.stock.activeFocus)
        waitForRendering(form)
        verify(!ringShows(form.stock))
        compare(ringPixels(form.stock), 0)
        form.stock.forceActiveFocus(Qt.TabFocusReason)

        // Tab: the ring goes to the custom button, visibly.
        keyClick(Qt.Key_Tab)
        verify(form.custom.activeFocus)
        tryVerify(() => ringShows(form.custom))
        waitForRendering(form)
        verify(ringPixels(form.custom) > 40, "ring pixels: " + ringPixels(form.custom))

        // On to the field (a field shows its ring whenever it is typed in).
        keyClick(Qt.Key_Tab)
        verify(form.field.activeFocus)
        tryVerify(() => ringShows(form.field))
        verify(!ringShows(form.custom))

        // Back with Backtab: the ring comes back to the button and leaves the field.
        keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
        verify(form.custom.activeFocus)
        tryVerify(() => ringShows(form.custom))
        verify(!ringShows(form.field))
    }

    // ---- a press never gives the keyboard -------------------------------------------

    Component {
        id: pressForm
        Rectangle {
            id: pressRoot
            property alias field: pressField
            property alias opener: menuOpener
            property alias menu: pressMenu
            property int presses: 0
            readonly property var controls: [pressButton, pressPressStyle, pressDelegate, pressSwitch,
                                             pressCheck, pressCombo, menuOpener]
            width: 680
            height: 200
            color: Theme.background
            TextField { id: pressField; x: 20; y: 10; width: 200; placeholderText: "Add a task…" }
            Flow {
                x: 20; y: 60; width: 640
                spacing: 10
                Button { id: pressButton; objectName: "button"; text: "Send now"; onClicked: pressRoot.presses += 1 }
                OvikPressStyle {
                    id: pressPressStyle
                    objectName: "pressStyle"
                    contentItem: Text { text: "Generate"; color: "white" }
                    onClicked: pressRoot.presses += 1
                }
                ItemDelegate { id: pressDelegate; objectName: "delegate"; width: 120; text: "API Keys"; focusPolicy: Qt.StrongFocus; onClicked: pressRoot.presses += 1 }
                Switch { id: pressSwitch; objectName: "switch"; text: "Mail"; onClicked: pressRoot.presses += 1 }
                CheckBox { id: pressCheck; objectName: "check"; text: "Ann"; onClicked: pressRoot.presses += 1 }
                ComboBox { id: pressCombo; objectName: "combo"; width: 120; model: ["Korean", "English"] }
                AbstractButton {
                    id: menuOpener
                    objectName: "opener"
                    implicitWidth: 90; implicitHeight: 30
                    contentItem: Text { text: "Account"; color: "white" }
                    onClicked: { pressRoot.presses += 1; pressMenu.popup(menuOpener, 0, menuOpener.height) }
                    Menu { id: pressMenu; MenuItem { text: "Log out" } }
                }
            }
        }
    }

    // A click on any control (a button, the press style, a delegate, a
    // switch, a check box, a combo box, a menu's opener) leaves the keyboard
    // where it was: in the field that had it, and nowhere when nothing had
    // it; a Space or Return typed after it presses nothing. Tab still
    // reaches each one, with its ring, and Space presses it.
    function test_aClickLeavesTheKeyboardWhereItWas() {
        const form = createTemporaryObject(pressForm, testCase)
        waitForRendering(form)
        for (const control of form.controls) {
            form.field.forceActiveFocus()
            mouseClick(control)
            if (form.menu.visible) {
                keyClick(Qt.Key_Escape)
                tryVerify(() => !form.menu.visible)
            }
            if (control === form.controls[5]) {
                keyClick(Qt.Key_Escape)   // the combo box's list
                tryVerify(() => !control.popup.visible)
            }
            verify(!control.activeFocus, control.objectName + " took the keyboard from a click")
            tryVerify(() => form.field.activeFocus, 2000, control.objectName + ": the field lost the keyboard")
        }
        // Nothing holds the keyboard: a click keeps it so, and keys press nothing.
        form.field.focus = false
        testCase.forceActiveFocus()
        const presses = form.presses
        for (const control of form.controls) {
            mouseClick(control)
            if (form.menu.visible) {
                keyClick(Qt.Key_Escape)
                tryVerify(() => !form.menu.visible)
            }
            if (control.popup && control.popup.visible) {
                keyClick(Qt.Key_Escape)
                tryVerify(() => !control.popup.visible)
            }
            verify(!control.activeFocus, control.objectName + " took the keyboard from a click")
        }
        const clicked = form.presses
        keyClick(Qt.Key_Space)
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_Space)
        compare(form.presses, clicked, "a key typed after the clicks pressed a control")
        verify(!form.menu.visible, "a key opened the menu again")
        verify(clicked > presses)

        // Tab reaches each, rings it, and Space presses it.
        form.field.forceActiveFocus(Qt.TabFocusReason)
        for (const control of form.controls) {
            keyClick(Qt.Key_Tab)
            verify(control.activeFocus, "Tab did not reach " + control.objectName)
            tryVerify(() => ringShows(control), 2000, control.objectName + " shows no ring")
        }
        const before = form.presses
        form.controls[0].forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        compare(form.presses, before + 1)
    }

    // A menu opened by a click and closed gives the keyboard back to the
    // field that held it, not to its opener; opened from the keyboard, it
    // gives it back to the opener, which shows its ring.
    function test_aClosedMenuGivesTheKeyboardBack() {
        const form = createTemporaryObject(pressForm, testCase)
        waitForRendering(form)
        form.field.forceActiveFocus()
        mouseClick(form.opener)
        tryVerify(() => form.menu.opened)
        keyClick(Qt.Key_Escape)
        tryVerify(() => !form.menu.visible)
        tryVerify(() => form.field.activeFocus, 2000, "the keyboard did not come back to the field")
        verify(!form.opener.activeFocus)

        form.opener.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        tryVerify(() => form.menu.opened)
        keyClick(Qt.Key_Escape)
        tryVerify(() => !form.menu.visible)
        tryVerify(() => form.opener.activeFocus, 2000, "the keyboard did not come back to the opener")
        tryVerify(() => ringShows(form.opener), 2000, "the opener holds the keyboard without a ring")
    }

    // A modal sheet that does not take the keyboard as it opens, with a
    // field and a menu of its own, over a field behind it.
    Component {
        id: menuInAModalSheet
        Rectangle {
            readonly property alias behind: behindField
            readonly property alias sheet: sheet
            readonly property alias field: sheetField
            readonly property alias opener: menuButton
            readonly property alias menu: sheetMenu
            width: 680; height: 400
            color: Theme.background
            TextField { id: behindField; x: 20; y: 10; width: 200; placeholderText: "Search" }
            Popup {
                id: sheet
                x: 100; y: 60; width: 400; height: 300
                modal: true
                closePolicy: Popup.CloseOnEscape
                contentItem: Column {
                    spacing: 10
                    TextField { id: sheetField; width: 200; placeholderText: "Name" }
                    Button {
                        id: menuButton
                        text: "More"
                        onClicked: sheetMenu.popup(menuButton, 0, menuButton.height)
                        Menu { id: sheetMenu; MenuItem { text: "Rename" } }
                    }
                }
            }
        }
    }

    function test_aMenuClosedInAModalSheetKeepsTheKeyboardInIt_data() {
        return [
            {tag: "the sheet's field held it", clickField: true, close: () => keyClick(Qt.Key_Escape)},
            {tag: "the sheet's field held it, a choice closes", clickField: true, choose: true},
            {tag: "nothing in the sheet held it", clickField: false, close: () => keyClick(Qt.Key_Escape)},
        ]
    }

    // A menu of a modal sheet, once closed, leaves the keyboard in the
    // sheet (in its field that held it before the menu opened), never in a
    // field behind the sheet: what is typed next goes nowhere behind it.
    function test_aMenuClosedInAModalSheetKeepsTheKeyboardInIt(data) {
        const form = createTemporaryObject(menuInAModalSheet, testCase)
        waitForRendering(form)
        form.behind.forceActiveFocus()
        form.sheet.open()
        tryCompare(form.sheet, "opened", true)
        if (data.clickField) {
            mouseClick(form.field)
            verify(form.field.activeFocus)
        }
        mouseClick(form.opener)
        tryVerify(() => form.menu.opened)
        if (data.choose)
            mouseClick(form.menu.itemAt(0))
        else
            data.close()
        tryVerify(() => !form.menu.visible)
        verify(form.sheet.visible)
        tryVerify(() => !form.behind.activeFocus, 2000, "the field behind the sheet took the keyboard")
        if (data.clickField)
            tryVerify(() => form.field.activeFocus, 2000, "the sheet's field did not get the keyboard back")
        keyClick(Qt.Key_X)
        compare(form.behind.text, "", "a key reached the field behind the sheet")
        compare(form.field.text, data.clickField ? "x" : "")
    }

    Component {
        id: scrolledForm
        ScrollView {
            readonly property alias button: innerButton
            width: 300; height: 200
            Column { Button { id: innerButton; text: "Save keys" } }
        }
    }

    // A form's scroll view that held the keyboard itself (given back to it
    // by a picker) shows no ring round the whole form once a control in it
    // holds the keyboard: only that control is ringed.
    function test_aScopeAroundTheFocusedControlShowsNoRing() {
        const form = createTemporaryObject(scrolledForm, testCase)
        waitForRendering(form)
        form.forceActiveFocus(Qt.TabFocusReason)
        verify(form.activeFocus)
        tryVerify(() => ringOf(form) !== null, 2000, "no ring made for the form")
        form.button.forceActiveFocus(Qt.TabFocusReason)
        tryVerify(() => ringShows(form.button), 2000, "the button shows no ring")
        verify(form.activeFocus)
        verify(!ringShows(form), "the whole form is ringed round the focused button")
    }

    // ---- a picker used by the mouse gives the keyboard back -------------------------

    // Two pickers as a form holds them: in a focus scope that holds the
    // keyboard (a page, a stack's screen), or in a modal sheet that takes it
    // as it opens. A blank stretch beside them to click outside the lists.
    component PickerPair: Column {
        id: pair
        property alias first: firstBox
        property alias second: secondBox
        property int picks: 0
        property int shown: 0
        spacing: 10
        ComboBox {
            id: firstBox
            objectName: "firstPicker"
            width: 160
            model: ["Korean", "English", "Japanese"]
            onActivated: pair.picks += 1
        }
        ComboBox {
            id: secondBox
            objectName: "secondPicker"
            width: 160
            model: ["20:00", "21:00", "22:00", "23:00"]
            currentIndex: 2
            onActivated: pair.picks += 1
        }
        Connections { target: firstBox.popup; function onAboutToShow() { pair.shown += 1 } }
        Connections { target: secondBox.popup; function onAboutToShow() { pair.shown += 1 } }
    }
    Component {
        id: pickersInAScope
        Rectangle {
            readonly property alias pickers: pickers
            readonly property alias blank: blank
            width: 680; height: 400
            color: Theme.background
            FocusScope {
                x: 20; y: 20; width: 200; height: 100
                focus: true
                PickerPair { id: pickers }
            }
            Item { id: blank; x: 400; y: 300; width: 200; height: 80 }
        }
    }
    Component {
        id: pickersInASheet
        Rectangle {
            readonly property alias pickers: pickers
            readonly property alias blank: blank
            readonly property alias sheet: sheet
            width: 680; height: 400
            color: Theme.background
            Popup {
                id: sheet
                x: 10; y: 10; width: 640; height: 380
                modal: true
                focus: true
                closePolicy: Popup.CloseOnEscape
                contentItem: Item {
                    PickerPair { id: pickers; x: 10; y: 10 }
                    Item { id: blank; x: 390; y: 280; width: 200; height: 80 }
                }
            }
        }
    }

    // Each way a picker's list closes after a click on the picker: Escape,
    // a click outside the list, a click on a choice (the list lies over its
    // box: a click where the box is picks the choice there).
    readonly property var closings: [
        {name: "Escape", close: (box, form) => keyClick(Qt.Key_Escape)},
        {name: "a click outside", close: (box, form) => mouseClick(form.blank)},
        {name: "a click on a choice", close: (box, form) => {
            const row = box.popup.contentItem.itemAtIndex((box.currentIndex + 1) % box.count)
            verify(row !== null, "no row to click")
            mouseClick(row)
        }},
    ]

    function makePickerForm(data) {
        const form = createTemporaryObject(data.form, testCase)
        waitForRendering(form)
        if (form.sheet) {
            form.sheet.open()
            tryCompare(form.sheet, "opened", true)
        }
        return form
    }

    function test_aPickerUsedByTheMouseGivesTheKeyboardBack_data() {
        return [
            {tag: "in a focus scope", form: pickersInAScope},
            {tag: "in a modal sheet", form: pickersInASheet},
        ]
    }

    // However its list closes, a picker the mouse opened gives the keyboard
    // back to where it was before the click: an arrow, Space or Return typed
    // after it changes no picker and opens no list, also after the other
    // picker was used (its closing does not hand the keyboard to the first).
    function test_aPickerUsedByTheMouseGivesTheKeyboardBack(data) {
        const form = makePickerForm(data)
        const pickers = form.pickers
        const holder = testCase.Window.activeFocusItem
        verify(holder !== null && holder !== pickers.first && holder !== pickers.second)
        for (const closing of closings) {
            for (const box of [pickers.first, pickers.second]) {
                const what = box.objectName + ", closed by " + closing.name
                mouseClick(box)
                tryVerify(() => box.popup.opened, 2000, what + ": the list did not open")
                closing.close(box, form)
                tryVerify(() => !box.popup.visible, 2000, what + ": the list did not close")
                tryVerify(() => !box.activeFocus, 2000, what + ": the picker kept the keyboard")
                verify(!pickers.first.activeFocus && !pickers.second.activeFocus, what + ": a picker holds the keyboard")
                const first = pickers.first.currentIndex, second = pickers.second.currentIndex
                const picks = pickers.picks, shown = pickers.shown
                for (const key of [Qt.Key_Up, Qt.Key_Down, Qt.Key_Space, Qt.Key_Return]) {
                    keyClick(key)
                    verify(!pickers.first.popup.visible && !pickers.second.popup.visible,
                           what + ": key " + key + " opened a list")
                }
                compare(pickers.first.currentIndex, first, what + ": a stray key changed the first picker")
                compare(pickers.second.currentIndex, second, what + ": a stray key changed the second picker")
                compare(pickers.picks, picks, what + ": a stray key picked")
                compare(pickers.shown, shown, what + ": a stray key opened a list")
                verify(!pickers.first.activeFocus && !pickers.second.activeFocus, what + ": a picker holds the keyboard")
            }
        }
        // A press let go off the picker opens no list and leaves it no keyboard.
        const box = pickers.first
        mousePress(box)
        mouseMove(form.blank)
        mouseRelease(form.blank)
        verify(!box.popup.visible, "a press let go elsewhere opened the list")
        tryVerify(() => !box.activeFocus, 2000, "a press let go elsewhere left the picker the keyboard")
        const index = box.currentIndex
        keyClick(Qt.Key_Down)
        compare(box.currentIndex, index, "Down changed the picker pressed and let go elsewhere")
        // The wheel over a closed picker changes nothing either.
        const first = pickers.first.currentIndex
        mouseWheel(pickers.first, 20, 10, 0, -120)
        mouseWheel(pickers.first, 20, 10, 0, 120)
        mouseWheel(pickers.first, 20, 10, 0, 120)
        compare(pickers.first.currentIndex, first, "the wheel changed a closed picker")
        verify(!pickers.first.activeFocus, "the wheel gave the picker the keyboard")
    }

    function test_aPickerReachedByTabKeepsTheKeyboard_data() {
        return test_aPickerUsedByTheMouseGivesTheKeyboardBack_data()
    }

    // A picker Tab reached holds the keyboard with its ring: Space opens its
    // list, Down and Return pick, and it still holds it, ringed; a click on
    // it and Escape leave it so.
    function test_aPickerReachedByTabKeepsTheKeyboard(data) {
        const form = makePickerForm(data)
        const pickers = form.pickers
        const box = pickers.second
        for (let i = 0; i < 6 && !box.activeFocus; ++i)
            keyClick(Qt.Key_Tab)
        verify(box.activeFocus, "Tab did not reach the picker")
        tryVerify(() => ringShows(box), 2000, "the picker shows no ring")
        const before = box.currentIndex
        keyClick(Qt.Key_Space)
        tryVerify(() => box.popup.opened, 2000, "Space did not open the list")
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Return)
        tryVerify(() => !box.popup.visible)
        compare(box.currentIndex, before + 1)
        compare(pickers.picks, 1)
        verify(box.activeFocus, "the picker lost the keyboard to its own list")
        tryVerify(() => ringShows(box), 2000, "the picker holds the keyboard without a ring")

        mouseClick(box)
        tryVerify(() => box.popup.opened)
        keyClick(Qt.Key_Escape)
        tryVerify(() => !box.popup.visible)
        verify(box.activeFocus, "a click took the keyboard from the picker Tab had reached")
        tryVerify(() => ringShows(box), 2000, "the picker holds the keyboard without a ring")
        keyClick(Qt.Key_Up)
        compare(box.currentIndex, before, "Up did not pick on the picker holding the keyboard")
    }

    function test_aListOpenedUnderAStillPointerKeepsTheCurrentChoiceHighlighted_data() {
        return test_aPickerUsedByTheMouseGivesTheKeyboardBack_data()
    }

    // A list opened from the keyboard comes up under the pointer where the
    // mouse left it: the row lying there does not take the highlight from
    // the current choice, so Up and Return pick the choice above the current
    // one. Once the pointer moves, the row it is over takes the highlight.
    function test_aListOpenedUnderAStillPointerKeepsTheCurrentChoiceHighlighted(data) {
        const form = makePickerForm(data)
        const pickers = form.pickers
        const box = pickers.first
        box.currentIndex = 1
        // Hover as on a desktop with a mouse (off by default off screen).
        box.hoverEnabled = true
        for (let i = 0; i < 6 && !box.activeFocus; ++i)
            keyClick(Qt.Key_Tab)
        verify(box.activeFocus, "Tab did not reach the picker")
        // The pointer comes over the last row of the open list, and stays
        // there as the list closes.
        keyClick(Qt.Key_Space)
        tryVerify(() => box.popup.opened, 2000, "Space did not open the list")
        let last = null
        tryVerify(() => (last = box.popup.contentItem.itemAtIndex(2)) !== null, 2000, "no last row")
        mouseMove(form.blank)
        mouseMove(last, last.width / 2, last.height / 2)
        tryCompare(box, "highlightedIndex", 2, 2000, "the row the pointer came over is not highlighted")
        keyClick(Qt.Key_Escape)
        tryVerify(() => !box.popup.visible)
        compare(box.currentIndex, 1)

        keyClick(Qt.Key_Space)
        tryVerify(() => box.popup.opened, 2000, "Space did not open the list again")
        // The rows lie under the pointer once drawn.
        waitForRendering(box.popup.contentItem)
        waitForRendering(box.popup.contentItem)
        compare(box.highlightedIndex, 1, "the row under the still pointer took the highlight")
        keyClick(Qt.Key_Up)
        compare(box.highlightedIndex, 0)
        keyClick(Qt.Key_Return)
        tryVerify(() => !box.popup.visible)
        compare(box.currentIndex, 0, "Up and Return did not pick the choice above the current one")
        compare(pickers.picks, 1)

        keyClick(Qt.Key_Space)
        tryVerify(() => box.popup.opened)
        last = box.popup.contentItem.itemAtIndex(2)
        mouseMove(last, last.width / 2 + 4, last.height / 2 + 1)
        tryCompare(box, "highlightedIndex", 2, 2000, "the row the pointer moved over is not highlighted")
        keyClick(Qt.Key_Escape)
        tryVerify(() => !box.popup.visible)
        compare(box.currentIndex, 0)
    }

    Component {
        id: longForm
        ScrollView {
            property alias rows: rowRepeater
            width: 300
            height: 200
            contentWidth: availableWidth
            Column {
                spacing: 6
                Repeater {
                    id: rowRepeater
                    model: 30
                    Button { text: "Setting " + index; width: 200 }
                }
            }
        }
    }

    function test_tabScrollsTheFocusedControlIntoView() {
        const form = createTemporaryObject(longForm, testCase)
        waitForRendering(form)
        form.rows.itemAt(0).forceActiveFocus(Qt.TabFocusReason)
        for (let i = 0; i < 20; ++i)
            keyClick(Qt.Key_Tab)
        const focused = form.rows.itemAt(20)
        verify(focused.activeFocus)
        const inView = () => {
            const top = focused.mapToItem(form, 0, 0).y
            return top >= 0 && top + focused.height <= form.height
        }
        tryVerify(inView, 2000, "the 21st setting stays below the fold")
        // And back up with Backtab.
        for (let i = 0; i < 18; ++i)
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
        const upper = form.rows.itemAt(2)
        verify(upper.activeFocus)
        tryVerify(() => upper.mapToItem(form, 0, 0).y >= 0, 2000, "the 3rd setting stays above the fold")
    }

    // ---- multi-line fields and the press style from the keyboard -----------------------

    Component {
        id: notesForm
        Column {
            property alias before: beforeButton
            property alias notes: notesArea
            property alias after: afterButton
            property int presses: 0
            x: 20
            y: 20
            spacing: 8
            Button { id: beforeButton; text: "Before" }
            TextArea { id: notesArea; width: 300; height: 80; text: "" }
            OvikPressStyle {
                id: afterButton
                contentItem: Text { text: "After"; color: "white" }
                onClicked: parent.presses += 1
            }
        }
    }

    // Tab and Shift+Tab leave a multi-line field like any control; Ctrl+Tab
    // types the tab character instead.
    function test_tabLeavesAMultiLineField() {
        const form = createTemporaryObject(notesForm, testCase)
        waitForRendering(form)
        form.notes.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_A)
        keyClick(Qt.Key_Tab)
        verify(form.after.activeFocus, "Tab stayed in the field")
        keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
        verify(form.notes.activeFocus)
        keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
        verify(form.before.activeFocus, "Shift+Tab stayed in the field")
        compare(form.notes.text, "a")

        form.notes.forceActiveFocus(Qt.TabFocusReason)
        form.notes.cursorPosition = 1
        keyClick(Qt.Key_Tab, Qt.ControlModifier)
        keyClick(Qt.Key_B)
        verify(form.notes.activeFocus)
        compare(form.notes.text, "a\tb")

        // A read-only field lets Tab go too, and takes no tab.
        form.notes.readOnly = true
        keyClick(Qt.Key_Tab, Qt.ControlModifier)
        compare(form.notes.text, "a\tb")
        keyClick(Qt.Key_Tab)
        verify(form.after.activeFocus)
    }

    // Return and Enter press a button in the press style that has the
    // keyboard, as Space does; a disabled one passes them on.
    function test_returnPressesTheFocusedButton() {
        const form = createTemporaryObject(notesForm, testCase)
        waitForRendering(form)
        form.after.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_Enter)
        keyClick(Qt.Key_Space)
        compare(form.presses, 3)
        form.after.enabled = false
        keyClick(Qt.Key_Return)
        compare(form.presses, 3)
    }

    // ---- destructive confirmation ------------------------------------------------------

    Component {
        id: confirmHolder
        Item {
            property alias dialog: confirm
            width: 600
            height: 400
            ConfirmDialog {
                id: confirm
                title: "Forget this memory?"
                message: "It is gone for good."
                confirmText: "Forget"
            }
        }
    }
    SignalSpy { id: acceptedSpy; signalName: "accepted" }
    SignalSpy { id: rejectedSpy; signalName: "rejected" }

    function test_confirmationDefaultsToCancel_data() {
        return [
            { tag: "Return", key: Qt.Key_Return },
            { tag: "Enter", key: Qt.Key_Enter },
            { tag: "Space", key: Qt.Key_Space },
            { tag: "Escape", key: Qt.Key_Escape },
        ]
    }
    function test_confirmationDefaultsToCancel(data) {
        const holder = createTemporaryObject(confirmHolder, testCase)
        const dialog = holder.dialog
        acceptedSpy.target = dialog
        rejectedSpy.target = dialog
        acceptedSpy.clear()
        rejectedSpy.clear()
        // Every time it opens, not only the first.
        for (let round = 1; round <= 2; ++round) {
            dialog.open()
            tryCompare(dialog, "opened", true)
            verify(dialog.cancelButton.visible)
            compare(dialog.cancelButton.text, "Cancel")
            verify(dialog.cancelButton.activeFocus)
            tryVerify(() => ringShows(dialog.cancelButton), 2000, "no ring on Cancel, round " + round)
            keyClick(data.key)
            tryCompare(dialog, "visible", false)
            compare(acceptedSpy.count, 0)
            compare(rejectedSpy.count, round)
        }
    }

    function test_confirmationConfirmsOnlyOnItsButton() {
        const holder = createTemporaryObject(confirmHolder, testCase)
        const dialog = holder.dialog
        acceptedSpy.target = dialog
        acceptedSpy.clear()
        dialog.open()
        tryCompare(dialog, "opened", true)
        mouseClick(dialog.confirmButton)
        tryCompare(dialog, "visible", false)
        compare(acceptedSpy.count, 1)
    }

    // ---- names and titles in popups ------------------------------------------------

    // What a popup's stock controls show (a menu item's name, a dialog's
    // title, a tool tip, a combo box's choices) is drawn as plain text.
    Component {
        id: popupHolder
        Item {
            width: 600; height: 400
            readonly property alias menu: menu
            readonly property alias dialog: dialog
            readonly property alias tip: tip
            readonly property alias combo: combo
            Menu {
                id: menu
                MenuItem { text: "<b>Bold</b> <i>notch</i>" }
                Menu { title: "Bob <b>Ana</b> & Co" }
            }
            Dialog { id: dialog; title: "<script>alert(1)</script>"; width: 300; height: 150 }
            ToolTip { id: tip; text: "R&D <u>launch</u> review" }
            ComboBox { id: combo; x: 300; model: ["<b>Desk</b> microphone", "USB"] }
        }
    }

    // The Text items under `item` that show `text`.
    function textsShowing(item, text) {
        let found = []
        if (item.textFormat !== undefined && item.text === text)
            found.push(item)
        for (let i = 0; i < item.children.length; ++i)
            found = found.concat(textsShowing(item.children[i], text))
        return found
    }

    function test_popupsShowNamesAsPlainText() {
        const holder = createTemporaryObject(popupHolder, testCase)
        const shown = [
            {open: () => holder.menu.open(), popup: holder.menu, text: "<b>Bold</b> <i>notch</i>"},
            {open: () => holder.menu.open(), popup: holder.menu, text: "Bob <b>Ana</b> & Co"},
            {open: () => holder.dialog.open(), popup: holder.dialog, text: "<script>alert(1)</script>"},
            {open: () => holder.tip.open(), popup: holder.tip, text: "R&D <u>launch</u> review"},
            {open: () => holder.combo.popup.open(), popup: holder.combo.popup, text: "<b>Desk</b> microphone"},
        ]
        for (const s of shown) {
            s.open()
            tryCompare(s.popup, "opened", true)
            let texts = []
            tryVerify(() => (texts = textsShowing(s.popup.contentItem.parent, s.text)).length > 0, 2000, s.text)
            for (const t of texts)
                compare(t.textFormat, Text.PlainText, s.text)
            s.popup.close()
            tryCompare(s.popup, "visible", false)
        }
    }

    // Rows a popup makes after it opened: a long list's rows as it scrolls
    // (a combo box of many speakers), each drawn as plain text from the
    // moment it is made.
    Component {
        id: longListHolder
        Item {
            width: 600; height: 400
            readonly property alias combo: combo
            ComboBox {
                id: combo
                model: {
                    const names = []
                    for (let i = 0; i < 120; ++i)
                        names.push("<b>Speaker " + i + "</b> & <i>Co</i>")
                    return names
                }
            }
        }
    }

    function test_rowsMadeAfterAPopupOpenedShowAsPlainText() {
        const holder = createTemporaryObject(longListHolder, testCase)
        const popup = holder.combo.popup
        popup.open()
        tryCompare(popup, "opened", true)
        const list = popup.contentItem
        const last = holder.combo.count - 1
        const name = "<b>Speaker " + last + "</b> & <i>Co</i>"
        compare(textsShowing(popup.contentItem.parent, name).length, 0, "the last row is not made yet")
        list.positionViewAtEnd()
        let texts = []
        tryVerify(() => (texts = textsShowing(popup.contentItem.parent, name)).length > 0, 2000, "the last row")
        for (const t of texts)
            compare(t.textFormat, Text.PlainText, name)
        popup.close()
        tryCompare(popup, "visible", false)
    }

    // The program's combo boxes list names from outside through their own
    // row: a name holding a picture tag shows as itself (the stock row's
    // label would read it as markup and bring the program down), and the
    // current one is marked as the stock one is.
    Component {
        id: plainComboHolder
        Item {
            width: 600; height: 400
            readonly property alias combo: picker
            ComboBox {
                id: picker
                model: ["Desk", "<b>Bob's</b> phone <img src=\"http://127.0.0.1:9/phone.png\">"]
                delegate: PlainComboRow {
                    required property var modelData
                    combo: picker
                    text: modelData
                }
            }
        }
    }

    function test_comboRowsShowNamesFromOutsideAsThemselves() {
        const holder = createTemporaryObject(plainComboHolder, testCase)
        const popup = holder.combo.popup
        popup.open()
        tryCompare(popup, "opened", true)
        let rows = []
        tryVerify(() => (rows = findChildren(popup.contentItem.parent, "comboRowText")).length === 2)
        const texts = rows.map(row => row.text).sort()
        compare(texts, ["<b>Bob's</b> phone <img src=\"http://127.0.0.1:9/phone.png\">", "Desk"])
        for (const row of rows) {
            compare(row.textFormat, Text.PlainText, row.text)
            compare(row.font.weight, row.text === "Desk" ? Font.DemiBold : Font.Normal, "only the current choice")
        }
        popup.close()
        tryCompare(popup, "visible", false)
    }

    function findChildren(item, name) {
        let found = item.objectName === name ? [item] : []
        for (let i = 0; i < item.children.length; ++i)
            found = found.concat(findChildren(item.children[i], name))
        return found
    }

    // The tool tips of controls share one popup, which gets each text before
    // it opens: it shows plain text before the first one shows, and the
    // next item's name as itself too.
    Component {
        id: tipHolder
        Item {
            width: 600; height: 400
            readonly property alias desk: desk
            readonly property alias phone: phone
            Item { id: desk; width: 80; height: 20; ToolTip.text: "Desk" }
            Item {
                id: phone; x: 200; width: 80; height: 20
                ToolTip.text: "<b>Bob's</b> phone <img src=\"http://127.0.0.1:9/phone.png\">"
            }
        }
    }

    function test_sharedToolTipShowsEachNameAsPlainText() {
        const holder = createTemporaryObject(tipHolder, testCase)
        const tip = holder.desk.ToolTip.toolTip
        verify(tip)
        compare(tip.contentItem.textFormat, Text.PlainText, "before the first tool tip shows")
        for (const item of [holder.desk, holder.phone]) {
            item.ToolTip.visible = true
            tryCompare(tip, "opened", true)
            compare(tip.contentItem.text, item.ToolTip.text)
            compare(tip.contentItem.textFormat, Text.PlainText, item.ToolTip.text)
            item.ToolTip.visible = false
            tryCompare(tip, "visible", false)
        }
    }

    // The stock controls' own labels, given a name that holds a picture tag
    // (a name the user typed, a project's or another device's name): made
    // with the name, they show it as itself; such a label laid out as markup
    // without a context of its own would end the program.
    Component {
        id: stockHolder
        Column {
            readonly property string name: "<img src=\"http://127.0.0.1:9/owner.png\"> Dana"
            readonly property alias menu: menu
            readonly property list<Item> controls: [button, delegate, tab]
            Button { id: button; text: parent.name }
            ItemDelegate { id: delegate; width: 300; text: parent.name }
            TabBar { TabButton { id: tab; text: button.parent.name } }
            Menu {
                id: menu
                MenuItem { text: menu.parent.name }
                Menu { title: menu.parent.name; MenuItem { text: menu.parent.name } }
            }
        }
    }

    function labelsOf(item) {
        let found = item.hasOwnProperty("textFormat") && item.hasOwnProperty("elide") ? [item] : []
        for (let i = 0; i < item.children.length; ++i)
            found = found.concat(labelsOf(item.children[i]))
        return found
    }

    function test_stockControlsShowANameWithAPictureTagAsItself() {
        const holder = createTemporaryObject(stockHolder, testCase)
        const name = holder.name
        let items = Array.from(holder.controls)
        // Plain from the first layout: before anything else runs.
        for (const item of items)
            for (const label of labelsOf(item.contentItem))
                compare(label.textFormat, Text.PlainText, "as made: " + String(item))
        holder.menu.open()
        tryCompare(holder.menu, "opened", true)
        for (let i = 0; i < holder.menu.count; ++i)
            items.push(holder.menu.itemAt(i))
        for (const item of items) {
            const labels = labelsOf(item.contentItem)
            compare(labels.length, 1, String(item))
            compare(labels[0].text, name, String(item))
            tryCompare(labels[0], "textFormat", Text.PlainText, 5000, String(item))
        }
        holder.menu.close()
        tryCompare(holder.menu, "visible", false)
    }
}
