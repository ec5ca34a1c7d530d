// The status as JSON, through json-glib's builder: every string escaped as
// JSON wants it, whatever a page calls itself.
#include "desktop/StatusJson.h"

#include <json-glib/json-glib.h>

namespace desktop {

namespace {

void AddTime(JsonBuilder* builder, const char* name, int64_t value) {
    json_builder_set_member_name(builder, name);
    if (value == 0) json_builder_add_null_value(builder);
    else json_builder_add_int_value(builder, value);
}

void AddString(JsonBuilder* builder, const char* name, const std::string& value) {
    json_builder_set_member_name(builder, name);
    json_builder_add_string_value(builder, value.c_str());
}

void AddSite(JsonBuilder* builder, const ScreenStatus& screen, size_t i, bool marked) {
    const RemoteSiteDetails& site = screen.details[i];
    json_builder_begin_object(builder);
    json_builder_set_member_name(builder, "site");
    json_builder_add_int_value(builder, gint64(i + 1));
    // A wall's site names its screen (from 1) as the command line read it;
    // a lone screen's answer stays what scripts have read all along.
    if (!marked && site.screen > 0) {
        json_builder_set_member_name(builder, "screen");
        json_builder_add_int_value(builder, site.screen);
    }
    AddString(builder, "title", screen.sites[i].title);
    AddString(builder, "address", screen.sites[i].address);
    AddString(builder, "state", site.state);
    AddTime(builder, "lastGoodLoad", site.lastGoodLoad);
    json_builder_set_member_name(builder, "failures");
    json_builder_add_int_value(builder, site.failures);
    AddTime(builder, "nextTry", site.nextTry);
    json_builder_set_member_name(builder, "lastFailure");
    if (site.lastFailure.empty()) json_builder_add_null_value(builder);
    else json_builder_add_string_value(builder, site.lastFailure.c_str());
    // Only a site with extras names them: the answer of a site without
    // stays what scripts have read all along.
    if (!site.extras.empty()) AddString(builder, "extras", site.extras);
    if (marked) {
        json_builder_set_member_name(builder, "screen");
        json_builder_add_int_value(builder, screen.screen + 1);
        json_builder_set_member_name(builder, "shown");
        json_builder_add_boolean_value(builder, int(i) == screen.shown);
    }
    json_builder_end_object(builder);
}

}  // namespace

std::string StatusJson(const std::vector<ScreenStatus>& screens, bool marked) {
    JsonBuilder* builder = json_builder_new();
    json_builder_begin_array(builder);
    for (const ScreenStatus& screen : screens)
        for (size_t i = 0; i < screen.sites.size() && i < screen.details.size(); ++i)
            AddSite(builder, screen, i, marked);
    json_builder_end_array(builder);
    JsonNode* root = json_builder_get_root(builder);
    JsonGenerator* generator = json_generator_new();
    json_generator_set_root(generator, root);
    gchar* text = json_generator_to_data(generator, nullptr);
    std::string result = std::string(text) + "\n";
    g_free(text);
    g_object_unref(generator);
    json_node_unref(root);
    g_object_unref(builder);
    return result;
}

}  // namespace desktop
