// The run store's database for tests: the page's one instance over the fake IndexedDB that the test
// file installs first ('fake-indexeddb/auto'), emptied before each test.
import { db } from './runStore';

export async function emptyRunnerDatabase(): Promise<void> {
  db.close();
  await db.delete();
  await db.open();
}
