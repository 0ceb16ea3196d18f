# Sources of the SDK core's platform side (the video half lists its own in video_sources.cmake).
list(APPEND VYR_SDK_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/VyrService/Internal/Global.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VyrService/Internal/VyrTime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VyrService/Internal/CVyrThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VyrService/Internal/PacketBuilder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VyrService/Internal/TcpSocket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VyrService/CVyrCallBackManager.cpp
)
