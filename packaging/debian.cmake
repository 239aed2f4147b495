# The Debian packages, built by CPack from the install rules:
#   rodir-edozaz   the player program, the chat client and the practice launcher (component player)
#   velmora-dealer the companion dealer (component dealer)
#   rodir-edozaz-chat-plugins  the link served from inside WeeChat and HexChat (component
#                  chat-plugins), when the plugins are built
# The shared libraries' packages come from dpkg-shlibdeps; the rest are what the programs read at
# run time: the card deck, fonts, and the icon theme's index, without which the chat client finds
# no window icon on a bare system. Each package's description starts with its summary line.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rodir-edozaz)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tollivane")
set(CPACK_PACKAGE_CONTACT "Rodir Edozaz developers")
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL player dealer)
if(TARGET velmora_weechat OR TARGET velmora_hexchat)
  list(APPEND CPACK_COMPONENTS_ALL chat-plugins)
endif()

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(qt_depends "")
else()
  # Without dpkg-dev, name Debian 12's Qt packages by hand.
  set(qt_depends "libqt6core6 (>= 6.4), libqt6network6 (>= 6.4), ")
endif()

set(CPACK_DEBIAN_PLAYER_PACKAGE_NAME rodir-edozaz)
set(CPACK_DEBIAN_PLAYER_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PLAYER_PACKAGE_DEPENDS
    "${qt_depends}kdegames-card-data-kf5, fonts-dejavu-core, fonts-liberation2, hicolor-icon-theme")
if(NOT DPKG_SHLIBDEPS)
  string(PREPEND CPACK_DEBIAN_PLAYER_PACKAGE_DEPENDS
         "libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), libqt6svg6 (>= 6.4), ")
endif()
set(CPACK_DEBIAN_PLAYER_PACKAGE_SUGGESTS velmora-dealer)
# The certificate authorities that TLS connections to IRC networks are checked against.
set(CPACK_DEBIAN_PLAYER_PACKAGE_RECOMMENDS ca-certificates)
set(CPACK_DEBIAN_PLAYER_DESCRIPTION
    "five-card draw poker with a dealer avatar in the Velmora chat
Rodir Edozaz lets you play five-card poker with one draw against a dealer
avatar that runs the game inside the Velmora chat. It sits beside your chat
client, reads the chat transcript when you click one of its buttons, shows
your cards and, at the end, every player's hand as card images, and sends your
moves back into the chat as text.
.
The package holds the player program, velmora-client (a small IRC chat client
that serves the transcript to it) and rodir-edozaz-practice, which starts a
practice game against a built-in dealer and robot players without a server.")

set(CPACK_DEBIAN_DEALER_PACKAGE_NAME velmora-dealer)
set(CPACK_DEBIAN_DEALER_PACKAGE_SECTION games)
# Qt loads its database drivers at run time, so dpkg-shlibdeps cannot see them: the SQLite one
# keeps the scores by default, the PostgreSQL one serves --database postgresql://...
set(CPACK_DEBIAN_DEALER_PACKAGE_DEPENDS "${qt_depends}libqt6sql6-sqlite")
if(NOT DPKG_SHLIBDEPS)
  string(PREPEND CPACK_DEBIAN_DEALER_PACKAGE_DEPENDS "libqt6sql6 (>= 6.4), ")
endif()
set(CPACK_DEBIAN_DEALER_PACKAGE_RECOMMENDS "ca-certificates, libqt6sql6-psql")
set(CPACK_DEBIAN_DEALER_PACKAGE_SUGGESTS "sqlite3, postgresql-client")
set(CPACK_DEBIAN_DEALER_DESCRIPTION
    "companion dealer for five-card draw in the Velmora chat
velmora-dealer joins an IRC channel as the dealer avatar and runs games of
five-card poker with one draw that players take part in with Rodir Edozaz,
optionally with robot players so that a game can be played alone.")

# The plugins need only QtCore and the C library (from dpkg-shlibdeps); each client finds its own
# file, and neither client is needed for the other's plugin.
set(CPACK_DEBIAN_CHAT-PLUGINS_PACKAGE_NAME rodir-edozaz-chat-plugins)
set(CPACK_DEBIAN_CHAT-PLUGINS_PACKAGE_SECTION games)
set(CPACK_DEBIAN_CHAT-PLUGINS_PACKAGE_DEPENDS "${qt_depends}")
string(REGEX REPLACE ", $" "" CPACK_DEBIAN_CHAT-PLUGINS_PACKAGE_DEPENDS
       "${CPACK_DEBIAN_CHAT-PLUGINS_PACKAGE_DEPENDS}")
set(CPACK_DEBIAN_CHAT-PLUGINS_PACKAGE_RECOMMENDS rodir-edozaz)
set(CPACK_DEBIAN_CHAT-PLUGINS_PACKAGE_ENHANCES "weechat, hexchat")
set(CPACK_DEBIAN_CHAT-PLUGINS_DESCRIPTION
    "play Rodir Edozaz from WeeChat or HexChat
Plugins for WeeChat and HexChat that serve the chat link Rodir Edozaz reads
the chat through, so that you can play five-card draw with the dealer avatar
in your own IRC client instead of velmora-client.
.
Both clients load the plugin when they start. Choose the channel the game is
played in with /velmora channel #name (remembered); /velmora says what is
served.")

include(CPack)
