// The values of the control interface's properties, as the bus carries them.
#include "desktop/ControlBusValues.h"

namespace desktop {

// Turns what the control target reports into GVariants, in two ways. The functions taking the
// target build a whole property value and return it floating. The item functions make single
// entries that are owned and serialised, so that a list of them can be kept, updated through
// Replace, joined by ArrayOf and released by Unref. Both ways spell out the same tuple types,
// which have to change together. Titles, addresses, extras and failure texts go through ValidUtf8
// on their way in.
std::string ValidUtf8(const std::string& text) {
    gchar* valid = g_utf8_make_valid(text.c_str(), -1);
    std::string result = valid;
    g_free(valid);
    return result;
}

GVariant* SitesValue(const ControlTarget& target) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(ss)"));
    for (const RemoteSite& site : target.Sites())
        g_variant_builder_add(&builder, "(ss)", ValidUtf8(site.title).c_str(), ValidUtf8(site.address).c_str());
    return g_variant_builder_end(&builder);
}

GVariant* CurrentValue(const ControlTarget& target) { return g_variant_new_int32(target.Current()); }

GVariant* Compact(GVariant* value) {
    // Called for its effect: asking for the data makes GLib serialise the value in place, and the
    // returned pointer is not needed.
    g_variant_get_data(value);
    return value;
}

GVariant* HealthItem(const RemoteSiteHealth& health) {
    // Sinking the floating value gives the caller a real reference, which Unref or Replace later
    // drops.
    return Compact(g_variant_ref_sink(
        g_variant_new("(sxu)", health.state.c_str(), gint64(health.lastGoodLoad), guint32(health.failures))));
}

GVariant* DetailsItem(const RemoteSiteDetails& site) {
    return Compact(g_variant_ref_sink(g_variant_new("(sxuxs)", site.state.c_str(), gint64(site.lastGoodLoad),
                                                    guint32(site.failures), gint64(site.nextTry),
                                                    ValidUtf8(site.lastFailure).c_str())));
}

GVariant* ArrayOf(const char* itemType, const std::vector<GVariant*>& items) {
    // Items that are not floating gain a reference from the array, so the list still owns its own
    // afterwards. Passing the type lets an empty list give a typed, empty array.
    return g_variant_new_array(G_VARIANT_TYPE(itemType), items.data(), items.size());
}

void Unref(std::vector<GVariant*>& items) {
    for (GVariant* item : items) g_variant_unref(item);
    items.clear();
}

bool Replace(std::vector<GVariant*>& items, size_t i, GVariant* item) {
    // `item` is used up either way: an equal one is dropped and the old one stays, a different one
    // takes its place. `i` is not checked and must lie within the list.
    if (g_variant_equal(items[i], item)) {
        g_variant_unref(item);
        return false;
    }
    g_variant_unref(items[i]);
    items[i] = item;
    return true;
}

GVariant* HealthValue(const ControlTarget& target) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(sxu)"));
    for (const RemoteSiteHealth& health : target.Health())
        g_variant_builder_add(&builder, "(sxu)", health.state.c_str(), gint64(health.lastGoodLoad),
                              guint32(health.failures));
    return g_variant_builder_end(&builder);
}

GVariant* HealthDetailsValue(const ControlTarget& target) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(sxuxs)"));
    for (const RemoteSiteDetails& site : target.HealthDetails())
        g_variant_builder_add(&builder, "(sxuxs)", site.state.c_str(), gint64(site.lastGoodLoad),
                              guint32(site.failures), gint64(site.nextTry), ValidUtf8(site.lastFailure).c_str());
    return g_variant_builder_end(&builder);
}

GVariant* ExtrasValue(const ControlTarget& target) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
    for (const std::string& extras : target.Extras()) g_variant_builder_add(&builder, "s", ValidUtf8(extras).c_str());
    return g_variant_builder_end(&builder);
}

GVariant* FullScreenValue(const ControlTarget& target) { return g_variant_new_boolean(target.FullScreen()); }

GVariant* PausedValue(const ControlTarget& target) { return g_variant_new_uint32(target.PausedSeconds()); }

GVariant* ScreenOnValue(const ControlTarget& target) { return g_variant_new_boolean(target.ScreenOn()); }

}  // namespace desktop
