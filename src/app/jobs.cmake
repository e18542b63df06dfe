# The playlist parsing and song download jobs, and the rules they share.
target_sources(melvara_app PRIVATE
  download_folder.cpp
  download_job.cpp
  download_plan.cpp
  download_pool.cpp
  download_song.cpp
  job_hooks.cpp
  job_progress.cpp
  job_window.cpp
  link_claim.cpp
  list_generation.cpp
  notices.cpp
  playlist_job.cpp
  progress_texts.cpp
  song_file_name.cpp
  status_line.cpp
  thread_count_text.cpp
  transfer_rate.cpp
  unique_song_file_names.cpp)
target_link_libraries(melvara_app PRIVATE melvara_http melvara_regex melvara_threadpool melvara_text
  melvara_platform_case_folding)
