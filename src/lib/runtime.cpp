// Placeholder until the thread runtime lands.
