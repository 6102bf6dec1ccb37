# The keyword and ranking charts of a run.
velmora_add_test(tst_charts
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_charts.cpp
  LIBS velmora_applib Qt6::Svg
  TIMEOUT 180)

# Not a test: scripts/screenshot runs it under Xvfb for docs/keyword-chart.png
# and docs/ranking-chart.png.
add_executable(velmora-chart-screenshot ${CMAKE_CURRENT_SOURCE_DIR}/chart_screenshot.cpp)
target_link_libraries(velmora-chart-screenshot PRIVATE velmora_applib)
