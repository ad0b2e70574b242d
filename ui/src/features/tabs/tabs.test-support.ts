import { initStore, getStore } from '../../store/store';
import { createServices, preloadServices, type ServiceParts } from '../../app/services';

// A real store for component tests: the application's reducers and services (the test's own parts
// where it gives them), nothing written anywhere.
export async function testStore(parts: ServiceParts = {}) {
  await preloadServices();
  await initStore({ load: async () => ({}), services: createServices(parts) });
  return getStore();
}
