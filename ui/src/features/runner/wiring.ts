// The engine's real surroundings: the page's send path, the script sandbox and the store.
import type { Environment, Variable } from '../../model/types';
import { newScriptVariable } from '../../model/defaults';
import { getStore, sendPrepared, storeComposer, updateCollection, updateEnvironment, upsertActiveEnvVariable } from '../../store';
import { runPreRequestScript, runTestScript } from '../scripts';
import type { EngineDeps } from './engine/engine';
import type { RunResponse, ScriptRunner } from './types';

const asRunner = (run: (script: string, context: never) => Promise<unknown>): ScriptRunner => (script, context) =>
  run(script, context as never) as ReturnType<ScriptRunner>;

/**
 * Script writes go to the environment chosen for the run; with none chosen, to the active one.
 * Collection values are merged by key into the collection as the store holds it at that moment.
 */
export function realEngineDeps(collectionId: string, environmentId: string | null): EngineDeps {
  const store = getStore();
  return {
    send: async (request, environment, requestId, args) => {
      const collection = store.getState().collections.collections.find((c) => c.id === collectionId) ?? null;
      const { response } = await store.dispatch(sendPrepared(request, environment, requestId, args, collection));
      return { response: response as RunResponse };
    },
    runPreRequestScript: asRunner(runPreRequestScript),
    runTestScript: asRunner(runTestScript),
    resolveUrl: async (request, environment, args) => {
      const composer = await store.dispatch(storeComposer());
      // A copy of its own: the composer keeps one variable context per request object.
      return String(await composer.buildRequestUrl({ ...request }, environment, args.collectionVariables, { dataVariables: args.dataVariables }));
    },
    writeEnvironment: (key, value) => {
      if (!environmentId) {
        store.dispatch(upsertActiveEnvVariable({ key, value }));
        return;
      }
      const env = store.getState().environments.environments.find((e: Environment) => e.id === environmentId);
      if (!env) return;
      const variables = env.variables ?? [];
      const next = variables.some((v) => v.key === key)
        ? variables.map((v) => (v.key === key ? { ...v, value } : v))
        : [...variables, newScriptVariable(key, value)];
      store.dispatch(updateEnvironment({ ...env, variables: next }));
    },
    writeCollectionVariables: (changes) => {
      const current = store.getState().collections.collections.find((c) => c.id === collectionId);
      if (!current) return;
      const variables: Variable[] = (current.variables ?? []).map((v) => (v.key in changes ? { ...v, value: changes[v.key] } : v));
      for (const [key, value] of Object.entries(changes))
        if (!variables.some((v) => v.key === key)) variables.push({ id: key, key, value, enabled: true, type: 'default' });
      store.dispatch(updateCollection({ id: collectionId, variables }));
    },
  };
}
