// zod probes for eval with `new Function` as soon as the first object schema is made; under
// the page policy that probe is refused and reported as a policy violation. Its global
// configuration, set before zod itself loads, switches the fast path and the probe off. The
// build keeps this module in a chunk of its own (vite.config.ts) so that it runs before zod.
const scope = globalThis as { __zod_globalConfig?: { jitless?: boolean } };
scope.__zod_globalConfig = { ...scope.__zod_globalConfig, jitless: true };

export {};
