# Graphics adapter: DRM sysfs for the name, VA-API through dlopen so libva stays optional at run time.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VT_LIBVA REQUIRED IMPORTED_TARGET libva libva-drm)
target_sources(vt_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/linux/gpu_sysfs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/gpu_vaapi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fake/gpu.cpp)
# Headers only: the libraries are opened at run time.
target_include_directories(vt_platform PRIVATE ${VT_LIBVA_INCLUDE_DIRS})
target_link_libraries(vt_platform PRIVATE ${CMAKE_DL_LIBS})
