// The page's part of saving a full workspace: 12 sources whose PDF bytes fill the 40 MiB
// limit, encoded to the stored text. Beside it, the floor of the same work: base64 of the
// same bytes with Node's own encoder. Run with: npx vitest bench --run src/workspace/bench
// (bench/run-workspace-save-bench.sh prints the native save of a draft beside it.)
//
// "first save" encodes fresh arrays; "next save" encodes a state whose arrays were encoded
// before, as autosave does after every keystroke.
import { bench, describe } from "vitest";
import { encodeWorkspace } from "../codec";
import { SOURCE_LIMITS } from "../limits";
import { source } from "../testing/fixtures";
import { emptyWorkspace, type StoredWorkspace } from "../types";

const PER_SOURCE = Math.floor((SOURCE_LIMITS.bytes - 12 * 1_024) / SOURCE_LIMITS.count);

function bytes(seed: number): Uint8Array {
  const array = new Uint8Array(PER_SOURCE);
  let state = seed;
  for (let index = 0; index < array.length; index += 1) {
    state = (state * 1_103_515_245 + 12_345) >>> 0;
    array[index] = state >>> 24;
  }
  return array;
}

const pdfs = Array.from({ length: SOURCE_LIMITS.count }, (_, n) => bytes(n + 1));
const full = (): StoredWorkspace => ({
  ...emptyWorkspace(),
  sources: pdfs.map((pdf, n) => source(n + 1, undefined, { pdf })),
});

// Each save takes seconds on a busy machine: a few samples are enough.
const FEW = { iterations: 3, time: 0, warmupIterations: 1, warmupTime: 0 };

describe("a workspace at the 40 MiB source limit", () => {
  bench("page: first save (fresh arrays)", () => {
    encodeWorkspace({
      ...full(),
      sources: full().sources.map((s) => ({ ...s, pdf: s.pdf!.slice() })),
    });
  });
  bench(
    "page: next save (arrays encoded before)",
    () => {
      encodeWorkspace({ ...full(), draftPrompt: String(Math.random()) });
    },
    FEW,
  );
  bench(
    "floor: Node's base64 of the same bytes",
    () => {
      let length = 0;
      for (const pdf of pdfs) length += Buffer.from(pdf.buffer).toString("base64").length;
      if (length === 0) throw new Error("nothing encoded");
    },
    FEW,
  );
});
