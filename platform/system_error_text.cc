/*
 * Maps common errno values to short Chinese texts, giving numbers that mean the same to the user
 * one text (EACCES and EPERM, EMFILE and ENFILE, ENXIO and ENODEV). Codes some systems lack are
 * compiled in only where their macro exists.
 */
#include "platform/system_error_text.h"

#include <cerrno>
#include <cstring>

namespace yz {

std::string system_error_text(int error) {
  switch (error) {
    case ENOENT:
      return "没有这个文件或文件夹";
    case EACCES:
    case EPERM:
      return "没有权限";
    case EISDIR:
      return "这是文件夹，不是文件";
    case ENOTDIR:
      return "路径中有一部分不是文件夹";
    case EBADF:
      return "文件描述符无效（已关闭）";
    case ENOSPC:
      return "磁盘空间不足";
#ifdef EDQUOT
    case EDQUOT:
      return "超出磁盘配额";
#endif
    case EROFS:
      return "文件系统是只读的";
    case EIO:
      return "输入输出错误";
    case ENOMEM:
      return "内存不足";
    case EEXIST:
      return "文件已存在";
#ifdef ELOOP
    case ELOOP:
      return "符号链接过多或成环";
#endif
    case ENAMETOOLONG:
      return "文件名太长";
    case EMFILE:
    case ENFILE:
      return "打开的文件太多";
    case EPIPE:
      return "管道的另一端已关闭";
    case EFBIG:
      return "文件太大";
    case ENXIO:
    case ENODEV:
      return "没有这个设备";
#ifdef ETXTBSY
    case ETXTBSY:
      return "文件正被使用";
#endif
    case EINVAL:
      return "无效的参数";
    default:
      // Any other number keeps its value and the C library's text, as 系统错误 N（strerror's text）.
      return "系统错误 " + std::to_string(error) + "（" + std::strerror(error) + "）";
  }
}

}  // namespace yz
