/*
 * Holds the D-Bus descriptions of the service's objects and picks the right one for a kind of
 * target. interfaceOf gives the name of a kind's own interface, against which ServiceTree checks
 * calls, and interfaceXml gives the matching elements, which ServiceTree wraps in a node. The two
 * switches and the XML have to agree: an interface named in one and described differently in the
 * other would have clients call things that are then refused. Nothing here keeps state or looks at
 * the book.
 */
#include "secretservice/Introspection.h"

namespace kagirio::secretservice {

namespace {

// The raw strings carry their own two-space indent and final newline, so that they can be joined
// one after another inside a node without separators.
constexpr char kIntrospectableXml[] = R"xml(  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg name="xml" type="s" direction="out"/></method>
  </interface>
)xml";

// ServiceTree::properties checks calls against these in arguments: Get is ss, Set is ssv and
// GetAll is s. A change here needs the same change there.
constexpr char kPropertiesXml[] = R"xml(  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get">
      <arg name="interface" type="s" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Set">
      <arg name="interface" type="s" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="in"/>
    </method>
    <method name="GetAll">
      <arg name="interface" type="s" direction="in"/>
      <arg name="properties" type="a{sv}" direction="out"/>
    </method>
    <signal name="PropertiesChanged">
      <arg name="interface" type="s"/>
      <arg name="changed" type="a{sv}"/>
      <arg name="invalidated" type="as"/>
    </signal>
  </interface>
)xml";

// The in types of a method, joined in order, are the signature that ServiceTree::serviceCall
// compares: OpenSession's s and v make sv, and GetSecrets' ao and o make aoo.
constexpr char kServiceXml[] = R"xml(  <interface name="org.freedesktop.Secret.Service">
    <method name="OpenSession">
      <arg name="algorithm" type="s" direction="in"/>
      <arg name="input" type="v" direction="in"/>
      <arg name="output" type="v" direction="out"/>
      <arg name="result" type="o" direction="out"/>
    </method>
    <method name="CreateCollection">
      <arg name="properties" type="a{sv}" direction="in"/>
      <arg name="alias" type="s" direction="in"/>
      <arg name="collection" type="o" direction="out"/>
      <arg name="prompt" type="o" direction="out"/>
    </method>
    <method name="SearchItems">
      <arg name="attributes" type="a{ss}" direction="in"/>
      <arg name="unlocked" type="ao" direction="out"/>
      <arg name="locked" type="ao" direction="out"/>
    </method>
    <method name="Unlock">
      <arg name="objects" type="ao" direction="in"/>
      <arg name="unlocked" type="ao" direction="out"/>
      <arg name="prompt" type="o" direction="out"/>
    </method>
    <method name="Lock">
      <arg name="objects" type="ao" direction="in"/>
      <arg name="locked" type="ao" direction="out"/>
      <arg name="Prompt" type="o" direction="out"/>
    </method>
    <method name="GetSecrets">
      <arg name="items" type="ao" direction="in"/>
      <arg name="session" type="o" direction="in"/>
      <arg name="secrets" type="a{o(oayays)}" direction="out"/>
    </method>
    <method name="ReadAlias">
      <arg name="name" type="s" direction="in"/>
      <arg name="collection" type="o" direction="out"/>
    </method>
    <method name="SetAlias">
      <arg name="name" type="s" direction="in"/>
      <arg name="collection" type="o" direction="in"/>
    </method>
    <property name="Collections" type="ao" access="read"/>
    <signal name="CollectionCreated"><arg name="collection" type="o"/></signal>
    <signal name="CollectionDeleted"><arg name="collection" type="o"/></signal>
    <signal name="CollectionChanged"><arg name="collection" type="o"/></signal>
  </interface>
)xml";

// Label is read-only here although an item's Label can be written, which matches
// ServiceTree::setProperty: it refuses a new name for the collection. The item signals are
// declared here because they are sent from the collection's path, with the item as argument.
constexpr char kCollectionXml[] = R"xml(  <interface name="org.freedesktop.Secret.Collection">
    <method name="Delete"><arg name="prompt" type="o" direction="out"/></method>
    <method name="SearchItems">
      <arg name="attributes" type="a{ss}" direction="in"/>
      <arg name="results" type="ao" direction="out"/>
    </method>
    <method name="CreateItem">
      <arg name="properties" type="a{sv}" direction="in"/>
      <arg name="secret" type="(oayays)" direction="in"/>
      <arg name="replace" type="b" direction="in"/>
      <arg name="item" type="o" direction="out"/>
      <arg name="prompt" type="o" direction="out"/>
    </method>
    <property name="Items" type="ao" access="read"/>
    <property name="Label" type="s" access="read"/>
    <property name="Locked" type="b" access="read"/>
    <property name="Created" type="t" access="read"/>
    <property name="Modified" type="t" access="read"/>
    <signal name="ItemCreated"><arg name="item" type="o"/></signal>
    <signal name="ItemDeleted"><arg name="item" type="o"/></signal>
    <signal name="ItemChanged"><arg name="item" type="o"/></signal>
  </interface>
)xml";

// Attributes and Label are the two properties that ServiceTree::setProperty lets a client write.
// The struct (oayays) is a secret on the wire: session path, cipher parameters, value and content
// type.
constexpr char kItemXml[] = R"xml(  <interface name="org.freedesktop.Secret.Item">
    <method name="Delete"><arg name="Prompt" type="o" direction="out"/></method>
    <method name="GetSecret">
      <arg name="session" type="o" direction="in"/>
      <arg name="secret" type="(oayays)" direction="out"/>
    </method>
    <method name="SetSecret"><arg name="secret" type="(oayays)" direction="in"/></method>
    <property name="Locked" type="b" access="read"/>
    <property name="Attributes" type="a{ss}" access="readwrite"/>
    <property name="Label" type="s" access="readwrite"/>
    <property name="Created" type="t" access="read"/>
    <property name="Modified" type="t" access="read"/>
  </interface>
)xml";

// A session has no properties of its own, so a GetAll on it is answered with an empty map.
constexpr char kSessionXml[] = R"xml(  <interface name="org.freedesktop.Secret.Session">
    <method name="Close"/>
  </interface>
)xml";

// Completed carries its result as a variant because the type depends on the prompt: an unlock
// gives a list of paths, a creation gives a single path.
constexpr char kPromptXml[] = R"xml(  <interface name="org.freedesktop.Secret.Prompt">
    <method name="Prompt"><arg name="window-id" type="s" direction="in"/></method>
    <method name="Dismiss"/>
    <signal name="Completed">
      <arg name="dismissed" type="b"/>
      <arg name="result" type="v"/>
    </signal>
  </interface>
)xml";

}  // namespace

// The empty result for Folder and None matters to callers: ServiceTree::properties takes it as
// having no properties, and ServiceTree::answer finds no named interface equal to it.
QString interfaceOf(Target::Kind kind) {
    switch (kind) {
        case Target::Kind::Service:
            return interfaces::kService;
        case Target::Kind::Collection:
            return interfaces::kCollection;
        case Target::Kind::Item:
        case Target::Kind::StandIn:
            return interfaces::kItem;
        case Target::Kind::Session:
            return interfaces::kSession;
        case Target::Kind::Prompt:
            return interfaces::kPrompt;
        case Target::Kind::Folder:
        case Target::Kind::None:
            break;
    }
    return {};
}

// Every kind but None can be introspected, and the answer depends on the kind alone, so it is the
// same whether the book is open or locked.
QString interfaceXml(Target::Kind kind) {
    const char* own = nullptr;
    switch (kind) {
        case Target::Kind::Service:
            own = kServiceXml;
            break;
        case Target::Kind::Collection:
            own = kCollectionXml;
            break;
        case Target::Kind::Item:
        case Target::Kind::StandIn:
            own = kItemXml;
            break;
        case Target::Kind::Session:
            own = kSessionXml;
            break;
        case Target::Kind::Prompt:
            own = kPromptXml;
            break;
        // A folder exists just so that a client can walk down the tree, so it gets neither the
        // properties interface nor one of its own.
        case Target::Kind::Folder:
            return QString::fromLatin1(kIntrospectableXml);
        case Target::Kind::None:
            return {};
    }
    // Each kind that gets this far has set own above. A new kind without a case would leave it
    // null, which fromLatin1 turns into an empty string: the object would then show the standard
    // interfaces alone. The XML has to stay within Latin-1 for this conversion.
    return QString::fromLatin1(kIntrospectableXml) + QString::fromLatin1(kPropertiesXml) +
           QString::fromLatin1(own);
}

}  // namespace kagirio::secretservice
