# Collections: the rails of folders on the home tab and the page of one folder.
vt_app_sources(SOURCES
  collection_route.h collection_route.cpp
  collections.h collections.cpp
  collection_model.h collection_model.cpp
  QML
  CollectionRow.qml
  FolderTile.qml
  CollectionScreen.qml)
vt_app_test(app_collections_test tests/collections_test.cpp GUI_MAIN)
