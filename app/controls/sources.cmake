# The shared controls every screen is made of.
vt_app_sources(SOURCES
  qrcode.h qrcode.cpp
  system_dialog.h system_dialog.cpp
  folder_list.h folder_list.cpp
  pick_folder.h pick_folder.cpp
  web_view_driver.h web_view_driver.cpp
  QML
  PillButton.qml
  ChipButton.qml
  SettingRow.qml
  DialogOption.qml
  PosterCard.qml
  LandscapeCard.qml
  VtTextField.qml
  NetImage.qml
  VtIcon.qml
  VtDialog.qml
  VtDialogHost.qml
  FolderPicker.qml
  Panel.qml
  SectionTitle.qml
  Eyebrow.qml
  MetaPill.qml
  RatingBadge.qml
  ProgressLine.qml
  SwitchIndicator.qml
  IconTile.qml
  StatusDot.qml
  Avatar.qml
  QrBox.qml
  Wordmark.qml
  Shimmer.qml
  ShimmerRow.qml
  CopiedNote.qml
  VtListView.qml
  VtGridView.qml
  SoftShadow.qml
  CompanionArea.qml
  CompanionHidden.qml
  CompanionItem.qml)
include(${CMAKE_CURRENT_LIST_DIR}/setting_rows.cmake)
vt_app_test(app_folder_list_test tests/folder_list_test.cpp GUI_MAIN)
