// The pages run under a content policy without 'unsafe-eval'. zod compiles fast parsers with
// `new Function` unless told not to, and even its probe for eval is reported as a policy
// violation; this module is imported first so every schema is built without it.
import { z } from "zod";

z.config({ jitless: true });
