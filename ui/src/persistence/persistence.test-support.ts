// Helpers for tests and the benchmark: a fresh in-memory IndexedDB per database, hand-driven timers, and a
// recorder of what reaches the database.
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import type { DBCore, DBCoreMutateRequest, DBCoreTransaction } from 'dexie';
import { TolvekDatabase } from './db';
import type { Timers } from './persistence';

export function freshDatabase(factory: IDBFactory = new IDBFactory()): TolvekDatabase {
  return new TolvekDatabase({ indexedDB: factory, IDBKeyRange });
}

export class ManualTimers implements Timers {
  private seq = 1;
  readonly pending = new Map<number, { fn: () => void; ms: number }>();
  set(fn: () => void, ms: number): number {
    const id = this.seq++;
    this.pending.set(id, { fn, ms });
    return id;
  }
  clear(handle: unknown): void {
    this.pending.delete(handle as number);
  }
  delays(): number[] {
    return [...this.pending.values()].map((t) => t.ms).sort((a, b) => a - b);
  }
  /** Runs the pending timers (only those of the given delay, when one is given). */
  fire(ms?: number): void {
    for (const [id, t] of [...this.pending]) {
      if (ms !== undefined && t.ms !== ms) continue;
      this.pending.delete(id);
      t.fn();
    }
  }
}

export interface WriteLog {
  readwriteTransactions: number;
  mutations: { table: string; type: string; keys: string[] }[];
  reset(): void;
  /** Keys put into / deleted from one table since the last reset. */
  puts(table: string): string[];
  deletes(table: string): string[];
}

/** Records read-write transactions and mutations; must be installed before the database opens. */
export function recordWrites(db: TolvekDatabase, options: { failWrites?: () => Error | null } = {}): WriteLog {
  const log: WriteLog = {
    readwriteTransactions: 0,
    mutations: [],
    reset() {
      this.readwriteTransactions = 0;
      this.mutations = [];
    },
    puts(table) {
      return this.mutations.filter((m) => m.table === table && (m.type === 'put' || m.type === 'add')).flatMap((m) => m.keys);
    },
    deletes(table) {
      return this.mutations.filter((m) => m.table === table && m.type !== 'put' && m.type !== 'add').flatMap((m) => m.keys);
    },
  };
  db.use({
    stack: 'dbcore',
    name: 'write-recorder',
    create(down: DBCore): DBCore {
      return {
        ...down,
        transaction(stores, mode, opts) {
          if (mode === 'readwrite') log.readwriteTransactions++;
          return down.transaction(stores, mode, opts) as DBCoreTransaction;
        },
        table(name) {
          const table = down.table(name);
          return {
            ...table,
            mutate(req: DBCoreMutateRequest) {
              const failure = options.failWrites?.();
              if (failure) return Promise.reject(failure);
              let keys: string[] = [];
              if (req.type === 'put' || req.type === 'add') keys = req.values.map((v) => (v as { id: string }).id);
              else if (req.type === 'delete') keys = req.keys as string[];
              else keys = ['<range>'];
              log.mutations.push({ table: name, type: req.type, keys });
              return table.mutate(req);
            },
          };
        },
      };
    },
  });
  return log;
}
