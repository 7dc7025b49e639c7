// A page's boot runs once per document. A second run would mount a second, live copy of the
// application into the same document (two introductions, each with its backdrop, the second
// showing again once the first is closed). The record lives on the document under a registry
// symbol, so it holds even for a second copy of this module loaded under another address.

const BOOT_RECORD = Symbol.for("tavro.page-boot");

export interface BootRecord<T> {
  /** What the first boot made. */
  booted: T;
  /** How many times a boot was asked for in this document (1 when all is well). */
  attempts: number;
}

type Marked<T> = Document & { [BOOT_RECORD]?: BootRecord<T> };

/** The document's boot record, if a boot has run in it. */
export function bootRecord<T>(target: Document = document): BootRecord<T> | undefined {
  return (target as Marked<T>)[BOOT_RECORD];
}

/**
 * Runs `boot` unless the document has been booted before; returns what the first boot made
 * either way. A repeated call is counted and reported on the console, never run.
 */
export function bootOnce<T>(boot: () => T, target: Document = document): T {
  const marked = target as Marked<T>;
  const record = marked[BOOT_RECORD];
  if (record !== undefined) {
    record.attempts += 1;
    console.warn(
      `Tavro: the page was asked to start again (${record.attempts} times); kept the first start.`,
    );
    return record.booted;
  }
  const booted = boot();
  // Only a boot that went through counts: a page without its root element may be retried.
  Object.defineProperty(marked, BOOT_RECORD, {
    value: { booted, attempts: 1 } satisfies BootRecord<T>,
    configurable: true,
  });
  return booted;
}
