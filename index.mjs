// ESM entry: the same objects as the CommonJS one (one loaded add-on, so
// `TrovekIndex` is identical whichever way it is imported).
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const trovek = require('./index.js');

export const { TrovekIndex, QueryTask, AddCandidatesTask } = trovek;
export default trovek;
