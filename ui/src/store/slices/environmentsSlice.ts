import { createSlice, type PayloadAction } from '@reduxjs/toolkit';
import type { Environment, Variable } from '../../model/types';
import { duplicatedEnvironmentId, newId } from '../../model/ids';
import { newScriptVariable } from '../../model/defaults';

export interface EnvironmentsState {
  environments: Environment[];
  activeEnvironmentId: string | null;
  globalVariables: Variable[];
}

export const initialEnvironmentsState: EnvironmentsState = {
  environments: [],
  activeEnvironmentId: null,
  globalVariables: [],
};

const environmentsSlice = createSlice({
  name: 'environments',
  initialState: initialEnvironmentsState,
  reducers: {
    replaceEnvironmentsState(_state, action: PayloadAction<EnvironmentsState>) {
      return action.payload;
    },
    setActiveEnvironment(state, action: PayloadAction<string | null>) {
      state.activeEnvironmentId = action.payload ? action.payload : null;
    },
    addEnvironment(state, action: PayloadAction<Environment>) {
      // Two records under one id would overwrite each other's row: a taken id gets "-2", "-3"…
      const taken = new Set(state.environments.map((e) => e.id));
      let id = action.payload.id;
      for (let n = 2; taken.has(id); n++) id = `${action.payload.id}-${n}`;
      state.environments.push(id === action.payload.id ? action.payload : { ...action.payload, id });
    },
    duplicateEnvironment(state, action: PayloadAction<string>) {
      const source = state.environments.find((e) => e.id === action.payload);
      if (!source) return;
      const copy: Environment = {
        id: duplicatedEnvironmentId(),
        name: `${source.name} (Copy)`,
        variables: (source.variables ?? []).map((v) => ({
          ...v,
          id: newId(),
          value: v.type === 'secret' ? '' : v.value,
        })),
      };
      if (source.color !== undefined) copy.color = source.color;
      if (source.workspaceId !== undefined) copy.workspaceId = source.workspaceId;
      state.environments.push(copy);
    },
    deleteEnvironment: {
      reducer(state, action: PayloadAction<string, string, { workspaceId?: string } | undefined>) {
        const gone = state.environments.find((e) => e.id === action.payload);
        if (!gone) return;
        state.environments = state.environments.filter((e) => e.id !== action.payload);
        if (state.activeEnvironmentId !== action.payload) return;
        // The next active one comes from the same list: the workspace's own and those of none.
        const ws = action.meta?.workspaceId || gone.workspaceId;
        state.activeEnvironmentId = state.environments.find((e) => !ws || !e.workspaceId || e.workspaceId === ws)?.id ?? null;
      },
      /** `workspaceId`: the workspace whose list the environment was deleted from. */
      prepare(id: string, workspaceId?: string) {
        return { payload: id, meta: workspaceId ? { workspaceId } : undefined };
      },
    },
    updateEnvironment(state, action: PayloadAction<Environment>) {
      const index = state.environments.findIndex((e) => e.id === action.payload.id);
      if (index >= 0) state.environments[index] = action.payload;
    },
    setGlobalVariables(state, action: PayloadAction<Variable[]>) {
      state.globalVariables = action.payload;
    },
    upsertActiveEnvVariable(state, action: PayloadAction<{ key: string; value: string }>) {
      const env = state.environments.find((e) => e.id === state.activeEnvironmentId);
      if (!env) return;
      const { key, value } = action.payload;
      const existing = (env.variables ??= []).find((v) => v.key === key);
      if (existing) existing.value = value;
      else env.variables.push(newScriptVariable(key, value));
    },
  },
});

export const {
  replaceEnvironmentsState,
  setActiveEnvironment,
  addEnvironment,
  duplicateEnvironment,
  deleteEnvironment,
  updateEnvironment,
  setGlobalVariables,
  upsertActiveEnvVariable,
} = environmentsSlice.actions;
export default environmentsSlice.reducer;
