import { createSlice, type PayloadAction } from '@reduxjs/toolkit';
import type { GitConfig, Workspace } from '../../model/types';
import { DEFAULT_WORKSPACE_ID, DEFAULT_WORKSPACE_NAME, newId } from '../../model/ids';
import { mergeGitConfig } from '../../model/defaults';

export interface WorkspacesState {
  list: Workspace[];
  activeId: string;
}

export const initialWorkspacesState: WorkspacesState = {
  list: [{ id: DEFAULT_WORKSPACE_ID, name: DEFAULT_WORKSPACE_NAME }],
  activeId: DEFAULT_WORKSPACE_ID,
};

const find = (state: WorkspacesState, id: string) => state.list.find((w) => w.id === id);

const workspacesSlice = createSlice({
  name: 'workspaces',
  initialState: initialWorkspacesState,
  reducers: {
    addWorkspace: {
      reducer(state, action: PayloadAction<{ name: string; id: string }>) {
        const id = action.payload.id || newId();
        state.list.push({ id, name: action.payload.name });
        state.activeId = id;
      },
      // The id is made here so that the action says which workspace it created.
      prepare(payload: { name: string; id?: string }) {
        return { payload: { name: payload.name, id: payload.id ?? newId() } };
      },
    },
    renameWorkspace(state, action: PayloadAction<{ id: string; name: string }>) {
      const ws = find(state, action.payload.id);
      if (ws) ws.name = action.payload.name;
    },
    deleteWorkspace(state, action: PayloadAction<string>) {
      const id = action.payload;
      if (id === DEFAULT_WORKSPACE_ID) return;
      const index = state.list.findIndex((w) => w.id === id);
      if (index >= 0) {
        state.list.splice(index, 1);
        if (state.activeId === id) state.activeId = state.list[0]?.id ?? DEFAULT_WORKSPACE_ID;
      }
      if (!state.list.some((w) => w.id === DEFAULT_WORKSPACE_ID)) {
        state.list.unshift({ id: DEFAULT_WORKSPACE_ID, name: DEFAULT_WORKSPACE_NAME });
      }
    },
    setActiveWorkspace(state, action: PayloadAction<string>) {
      if (find(state, action.payload)) state.activeId = action.payload;
    },
    updateWorkspaceDescription(state, action: PayloadAction<{ id: string; description: string }>) {
      const ws = find(state, action.payload.id);
      if (ws) ws.description = action.payload.description;
    },
    setWorkspaceLocked(state, action: PayloadAction<{ id: string; locked: boolean }>) {
      const ws = find(state, action.payload.id);
      if (ws) ws.locked = action.payload.locked;
    },
    updateWorkspaceGitConfig(state, action: PayloadAction<{ id: string; config: Partial<GitConfig> }>) {
      const ws = find(state, action.payload.id);
      if (ws) ws.gitConfig = mergeGitConfig(ws.gitConfig, action.payload.config);
    },
  },
});

export const {
  addWorkspace,
  renameWorkspace,
  deleteWorkspace,
  setActiveWorkspace,
  updateWorkspaceDescription,
  setWorkspaceLocked,
  updateWorkspaceGitConfig,
} = workspacesSlice.actions;
export default workspacesSlice.reducer;
