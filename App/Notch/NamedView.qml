import QtQuick
import Ovik

// Another feature's view, loaded by its path in the program's QML module
// ("Companion/OvikFace.qml"), so a missing feature leaves its place empty.
// `properties` are written into the view whenever they change.
Loader {
    id: loader
    property string viewPath
    property var properties: ({})

    active: AppServices.hasView(viewPath)
    source: active ? AppServices.viewUrl(viewPath) : ""
    onLoaded: apply()
    onPropertiesChanged: apply()
    function apply() {
        if (!item)
            return
        for (const key in properties)
            item[key] = properties[key]
    }
}
