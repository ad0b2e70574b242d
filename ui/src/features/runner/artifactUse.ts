// Whether an artifact is still shown outside the runner: an open tab's response or a saved example.
import type { RootState } from '../../store';
import { walkCollection } from '../../model/tree';

function bodyArtifact(response: unknown): string | null {
  const body = response && typeof response === 'object' ? (response as { body?: unknown }).body : null;
  const id = body && typeof body === 'object' ? (body as { artifactId?: unknown }).artifactId : null;
  return typeof id === 'string' ? id : null;
}

export function artifactInUse(state: Pick<RootState, 'tabs' | 'collections'>, artifactId: string): boolean {
  for (const tab of Object.values(state.tabs.tabsById ?? {}) as { response?: unknown }[])
    if (bodyArtifact(tab?.response) === artifactId) return true;
  for (const c of state.collections.collections)
    for (const { request } of walkCollection(c)) for (const ex of request.examples ?? []) if (bodyArtifact(ex.response) === artifactId) return true;
  return false;
}
