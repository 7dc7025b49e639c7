// Which failed reads and writes of the stored workspace pass by themselves, and so are tried
// again after a short wait, and which stay until something else changes: the draft, the stored
// file, the keyring or the disk. Trying those again every few seconds only repeats the work
// (encoding and sending a draft of up to 64 MB, decrypting a damaged file) and, for a keyring
// whose unlock the student refused, puts its unlock prompt up again unasked.

/** Codes that pass on their own within seconds. */
const PASSING_CODES: ReadonlySet<string> = new Set([
  // Every command slot of the window is taken by replies still on their way.
  "NATIVE_BUSY",
  // The store was briefly unavailable (a blocking task without a result), or the save was
  // written but its announcement failed: the next try finds the text stored and writes nothing.
  "NATIVE_STATE",
]);

// Every other code stays as it is until the student or the system changes something; its reason
// is shown once, and the student's next change (a save) or the next start (the first read) tries
// again. Among them: WORKSPACE_INVALID (the draft is over 64 MB: the same state is refused
// again), STORE_INVALID, STORE_AUTHENTICATION, STORE_DATA_INVALID and STORE_SIZE (the stored file
// is damaged and stays so until removed), KEYCHAIN_UNAVAILABLE (no keyring, a damaged key, or a
// locked keyring whose unlock was refused), FILE_IO (no permission or no free space) and
// STORE_ENCRYPT. STORE_NOT_FILE (a folder in the file's place) and WORKSPACE_KEY_MISSING (the key
// gone from a keyring that answers) stay until the student sets the file aside.

// The page's own transfer of a large message or reply broke off; the command may not even have
// run. What the shell rejects for a malformed message is lasting: the same message is malformed
// again.
const PASSING_TRANSFER =
  /could not be (sent|transferred)|no transfer token available|^(Load failed|Failed to fetch|NetworkError)/i;

function codeOf(failure: unknown): string | undefined {
  if (typeof failure !== "object" || failure === null) return undefined;
  const code = (failure as { code?: unknown }).code;
  return typeof code === "string" ? code : undefined;
}

/** Whether a failed read or write of the stored workspace may work when simply tried again. */
export function failurePasses(failure: unknown): boolean {
  const code = codeOf(failure);
  if (code !== undefined) return PASSING_CODES.has(code);
  const text =
    failure instanceof Error ? failure.message : typeof failure === "string" ? failure : "";
  return PASSING_TRANSFER.test(text);
}

/**
 * Codes of a stored file that does not open as a workspace and stays so until replaced: damaged,
 * not a file at all, or sealed under a key the keychain no longer holds.
 */
const DAMAGE_CODES: ReadonlySet<string> = new Set([
  "STORE_INVALID",
  "STORE_AUTHENTICATION",
  "STORE_DATA_INVALID",
  "STORE_SIZE",
  "STORE_NOT_FILE",
  "WORKSPACE_KEY_MISSING",
]);

/** Whether a failed read found the stored file unusable (not the keyring or the disk failing). */
export function isDamage(failure: unknown): boolean {
  const code = codeOf(failure);
  return code !== undefined && DAMAGE_CODES.has(code);
}
