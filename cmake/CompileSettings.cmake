# One target that carries the language level, warnings and Qt safety macros for every
# library and executable of the project.
add_library(vorlink_compile_settings INTERFACE)
target_compile_features(vorlink_compile_settings INTERFACE cxx_std_20)
target_compile_options(vorlink_compile_settings INTERFACE
  -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(VORLINK_WERROR)
  target_compile_options(vorlink_compile_settings INTERFACE -Werror)
endif()
target_compile_definitions(vorlink_compile_settings INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CONTEXTLESS_CONNECT
  QT_USE_QSTRINGBUILDER
  QT_NO_FOREACH
  QT_NO_URL_CAST_FROM_STRING
  VORLINK_VERSION="${PROJECT_VERSION}")

if(VORLINK_SANITIZE)
  # Applied globally: every object of an executable must agree on the instrumentation.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
