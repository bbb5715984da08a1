/*
 * A Qt Wayland shell integration plugin that Qt's shell integration factory can load, and whose
 * create() hands back the app's LayerShellIntegration.
 */
#include "LayerShellIntegration.h"

#include <QtWaylandClient/private/qwaylandshellintegrationplugin_p.h>

namespace wendlark {

class LayerShellPlugin : public QtWaylandClient::QWaylandShellIntegrationPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QWaylandShellIntegrationFactoryInterface_iid FILE "layershell.json")

public:
    QtWaylandClient::QWaylandShellIntegration *create(const QString &key,
                                                      const QStringList &paramList) override
    {
        // Every key and parameter list gets the same kind of integration, made anew on each call.
        Q_UNUSED(key);
        Q_UNUSED(paramList);
        return new LayerShellIntegration();
    }
};

} // namespace wendlark

#include "LayerShellPlugin.moc"
