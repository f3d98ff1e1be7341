// Misuses that the typings must refuse: each line marked `// error` must fail
// to compile, and no other line may.
import { TrovekIndex } from 'trovek';

export async function misuse(): Promise<void> {
  const index = new TrovekIndex();
  await index.addCandidatesAsync([{ source: 'no text' }]); // error
  await index.addCandidatesAsync([{ text: 42 }]); // error
  await index.addCandidatesAsync({ text: 'not an array' }); // error
  await index.queryAsync('fb'); // error
  await index.queryAsync(7, 10); // error
  const count: string = index.len(); // error
  const [best] = await index.queryAsync('fb', 10);
  best.score.toUpperCase(); // error
  const flag: string = best.exact; // error
  index.search('fb'); // error
  await index.queryAsync('fb', 10, { typos: 3 }); // error
  await index.queryAsync('fb', 10, { scheme: 'fuzzy' }); // error
  await index.queryAsync('fb', 10, { weights: { matchScore: 12 } }); // error
  await index.queryAsync('fb', 10, { typo: 1 }); // error
  await index.addLinesAsync('a\nb'); // error
  await index.addLinesAsync(new Uint8Array(1), { asgiven: true }); // error
  const line: number = index.textsAt(0, 1)[0]; // error
  await TrovekIndex.matchFileAsync(3, 'fb', 5, {}, { holds: '/' }); // error
  await index.matchFileAsync(3, 'fb', 5); // error
  void line;
  await index.queryAsync('fb', 10, { syntax: 'fuzzy' }); // error
  await index.queryAsync('fb', 10, { tiebreak: 'score' }); // error
  (await index.queryAsync('fb', 10))[0].positions; // error
  void count;
  void flag;
}
