// How ready a collection's documentation is to hand to its consumers: ten checks, one score.
import type { Collection, Folder, Request } from '../../model/types';

export interface ReadinessCheck {
  label: string;
  ok: boolean;
  hint: string;
}

const blank = (s: string | null | undefined) => (s ?? '').trim() === '';

function allRequests(collection: Collection): Request[] {
  const out: Request[] = [...(collection.requests ?? [])];
  const visit = (folders: Folder[] | undefined) => {
    for (const f of folders ?? []) {
      out.push(...(f.requests ?? []));
      visit(f.folders);
    }
  };
  visit(collection.folders);
  return out;
}

export function readinessChecks(collection: Collection): ReadinessCheck[] {
  const requests = allRequests(collection);
  const queryRows = requests.flatMap((r) => (r.params ?? []).filter((p) => p.enabled && (p.key ?? '') !== ''));
  const rawBodies = requests.flatMap((r) => (r.body?.type === 'raw' ? [r.body.content] : []));
  const auth = collection.auth?.type;
  // The query and body checks count only when there is something to document.
  return [
    { label: 'Collection description', ok: !blank(collection.description), hint: 'Add a description explaining what this API does, who it is for, and any prerequisites.' },
    { label: 'Authentication documented', ok: !!auth && auth !== 'none', hint: 'Configure a collection-level auth method so consumers know how to authenticate.' },
    { label: 'All endpoints named', ok: requests.every((r) => !blank(r.name)), hint: 'Give every request a clear, human-readable name.' },
    { label: 'All endpoints have a URL', ok: requests.every((r) => !blank(r.url)), hint: 'Every request needs a complete URL. Use {{baseUrl}} for the base.' },
    { label: 'Endpoint descriptions', ok: requests.every((r) => !blank(r.description)), hint: 'Add a description to each endpoint explaining its purpose and expected inputs.' },
    {
      label: 'Query param descriptions',
      ok: queryRows.length > 0 && queryRows.every((p) => !blank(p.description)),
      hint: 'Document each query parameter — type, whether it is required, and accepted values.',
    },
    { label: 'Request body examples', ok: rawBodies.length > 0 && rawBodies.every((c) => !blank(c)), hint: 'Provide a realistic example body for POST / PUT / PATCH requests.' },
    { label: 'Base URL uses a variable', ok: requests.some((r) => (r.url ?? '').includes('{{')), hint: 'Use {{baseUrl}} so consumers can switch between environments.' },
    { label: 'Collection variables defined', ok: (collection.variables ?? []).length > 0, hint: 'Define variables (baseUrl, apiVersion, etc.) for easy consumer configuration.' },
    { label: 'Requests grouped in folders', ok: (collection.folders ?? []).length > 0, hint: 'Organise related endpoints into folders to improve navigation.' },
  ];
}

export const readinessScore = (checks: readonly ReadinessCheck[]): number => Math.round((checks.filter((c) => c.ok).length / 10) * 100);

export const readinessTone = (score: number): 'success' | 'warning' | 'danger' => (score >= 100 ? 'success' : score >= 60 ? 'warning' : 'danger');
