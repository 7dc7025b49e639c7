// The front end's native layer in one module. The build also emits it as its own entry at a
// fixed address ("/assets/native.js") with its export names intact, so automation driving the
// real desktop program can exercise the same instance the pages use.
export {
  invokeNative,
  invokeNativeLarge,
  invokeNativeWithJson,
  isNative,
  listenNative,
  openExternal,
  subscribeNative,
  subscribeNativeHeard,
  type NativeEventHandler,
  type Unlisten,
} from "./bridge";
export {
  base64ToBytes,
  base64ToBytesCached,
  bytesToBase64,
  bytesToBase64Cached,
  type ByteArray,
} from "./base64";
export { fetchHeldReply, type LargeReply, replyOfBytes } from "./largeReply";
export { sha256Hex } from "./sha256";
