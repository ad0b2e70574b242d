// The runner's own database: runs, their results, and the artifacts the results reference.
import Dexie, { type DexieOptions, type Table } from 'dexie';
import type { ArtifactRow, ResultRow, RunRow } from '../types';

// The stored runs live under this name, so it stays: renaming it would leave them behind.
export const RUNNER_DB_NAME = 'PellanRunner_DB';

export class TolvekRunnerDatabase extends Dexie {
  runs!: Table<RunRow, string>;
  results!: Table<ResultRow, string>;
  artifacts!: Table<ArtifactRow, string>;

  constructor(options?: DexieOptions) {
    super(RUNNER_DB_NAME, options);
    this.version(1).stores({
      runs: '&id, timestamp, collectionName, environmentName',
      results: '&id, runId, requestId, indexInRun, request, response',
      artifacts: '&artifactId, createdAt, refCount',
    });
  }
}
