import { v4 as uuidv4 } from 'uuid';

export const DEFAULT_WORKSPACE_ID = 'ws-default';
export const DEFAULT_WORKSPACE_NAME = 'Default Workspace';
export const SAMPLE_COLLECTION_ID = 'default-collection';

export function newId(): string {
  return uuidv4();
}

export function duplicatedEnvironmentId(): string {
  return `env-${uuidv4()}`;
}

export function historyEntryId(now: number): string {
  return `hist-${now}`;
}

/** Milliseconds encoded in a "hist-<ms>" id, or null. */
export function historyIdTime(id: string): number | null {
  const m = /^hist-(\d+)$/.exec(id);
  return m ? Number(m[1]) : null;
}

export function exampleTabId(exampleId: string): string {
  return `example-${exampleId}`;
}
