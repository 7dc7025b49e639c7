// Handing a finished file to the desktop program's guarded save, or, in the browser preview,
// to the browser as a download.
import { bytesToBase64, invokeNative, isNative } from "../../native";

const DOWNLOAD_URL_LIFETIME_MS = 30_000;

function download(name: string, bytes: Uint8Array, mime: string): string {
  const url = URL.createObjectURL(new Blob([bytes.slice()], { type: mime }));
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  link.rel = "noopener";
  link.style.display = "none";
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), DOWNLOAD_URL_LIFETIME_MS);
  return name;
}

/**
 * Saves the file: the native `save_export` asks where and refuses to overwrite an original that
 * changed since it was imported (SOURCE_CONFLICT). Resolves to the written path or name, or to
 * undefined when the student cancelled the dialog.
 */
export async function saveExport(
  name: string,
  bytes: Uint8Array,
  mime: string,
  originToken: string | undefined,
): Promise<string | undefined> {
  if (!isNative) return download(name, bytes, mime);
  const path = await invokeNative<string | null>("save_export", {
    name,
    bytes: bytesToBase64(bytes),
    expectedOrigin: originToken ?? null,
  });
  return path ?? undefined;
}
