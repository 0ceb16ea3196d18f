# Sources of the SDK core's platform side (the video half lists its own in video_sources.cmake).
list(APPEND VYR_SDK_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/VyrService/Internal/Global.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VyrService/Internal/VyrTime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VyrService/Internal/CVyrThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VyrService/Internal/PacketBuilder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VyrService/Internal/TcpSocket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VyrService/Internal/md5.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VyrService/Internal/PlatformReply.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VyrService/Internal/PlatformClient.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VyrService/Internal/CVyrPlayManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VyrService/CVyrCallBackManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VyrService/NSGetServerByHttp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VyrService/VyrUtilities.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VyrService/VyrSdkApi.cpp
)
